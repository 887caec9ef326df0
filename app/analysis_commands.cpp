#include "app/analysis_commands.h"

#include <cstdio>
#include <exception>

#include "app/commands.h"
#include "app/worker_thread.h"
#include "engine/entry.h"
#include "engine/model_read.h"

namespace tovra {

namespace {

// The engine operation's name as the failure messages use it.
const char* operation_name(AnalysisKind kind) {
  switch (kind) {
    case AnalysisKind::Tree: return "analyze";
    case AnalysisKind::Curve: return "analyze_curve";
    case AnalysisKind::Process: return "analyze_process";
  }
  return "analyze";
}

void report_failure(Reply& reply, const std::string& message) {
  std::fprintf(stderr, "tovra: %s\n", message.c_str());
  reply.error_text(message);
}

}  // namespace

const char* command_name(AnalysisKind kind) {
  switch (kind) {
    case AnalysisKind::Tree: return "analyze_tree";
    case AnalysisKind::Curve: return "analyze_curve";
    case AnalysisKind::Process: return "analyze_process";
  }
  return "analyze_tree";
}

void run_analysis(AnalysisKind kind, const std::string& args_text, Reply& reply) {
  const char* cmd = command_name(kind);
  Tree tree;
  std::uint64_t points = 0;
  try {
    const nlohmann::json object = Args::parse(cmd, args_text);
    const Args args(cmd, object);
    std::string reason;
    std::optional<Tree> read = read_tree(args.value("tree"), &reason);
    if (!read) args.fail("tree", reason);
    tree = std::move(*read);
    if (kind == AnalysisKind::Curve) {
      points = args.unsigned_integer("numPoints");
      if (points > kMaxCurvePoints)
        args.fail("numPoints", "at most " + std::to_string(kMaxCurvePoints) + " points, got " +
                                   std::to_string(points));
    }
  } catch (const ArgumentError& e) {
    reply.error_text(e.what());
    return;
  }

  try {
    EngineAnswer answer;
    switch (kind) {
      case AnalysisKind::Tree: answer = analyze_json(tree); break;
      case AnalysisKind::Curve: answer = analyze_curve_json(tree, points); break;
      case AnalysisKind::Process: answer = analyze_process_json(tree); break;
    }
    tree = Tree{};  // the request's copy goes as soon as the engine is done with it
    if (answer.ok)
      reply.ok(answer.json);
    else
      reply.error_json(answer.json);
  } catch (const std::exception& e) {
    report_failure(reply, std::string(operation_name(kind)) + " thread panicked: " + e.what());
  } catch (...) {
    report_failure(reply, std::string(operation_name(kind)) + " thread panicked: unknown failure");
  }
}

void start_analysis(AnalysisKind kind, std::string args_text, Reply reply) {
  // The job owns the request: the Reply travels with it and answers from the worker thread.
  auto shared = std::make_shared<std::pair<std::string, Reply>>(std::move(args_text), std::move(reply));
  std::string error;
  const bool started = spawn_detached(
      kAnalysisStackBytes, [kind, shared] { run_analysis(kind, shared->first, shared->second); }, &error);
  if (!started)
    report_failure(shared->second, std::string("failed to spawn ") + operation_name(kind) + " thread: " + error);
}

}  // namespace tovra
