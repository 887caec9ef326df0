/*
 * Runs one engine analysis per command and answers with a JSON envelope. The three commands differ
 * only in the kind they pass to run_analysis, which reads the arguments, calls the engine and
 * writes the result. Argument errors leave by exception before the try block, so the caller must
 * handle them; failures after that point become an error reply here.
 */
#include "app/analysis_commands.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "engine/entry.h"
#include "engine/model_read.h"

namespace tovra {

namespace {

enum class AnalysisKind : std::uint8_t { Tree, Curve, Process };

// The engine operation's name as the failure messages use it.
const char* operation_name(AnalysisKind kind) {
  switch (kind) {
    case AnalysisKind::Tree: return "analyze";
    case AnalysisKind::Curve: return "analyze_curve";
    case AnalysisKind::Process: return "analyze_process";
  }
  return "analyze";
}

// Sends the same text to stderr and to the page.
void report_failure(Reply& reply, const std::string& message) {
  std::fprintf(stderr, "tovra: %s\n", message.c_str());
  reply.error_text(message);
}

void run_analysis(AnalysisKind kind, CommandCall& call) {
  const Args& args = call.args;
  std::string reason;
  std::optional<Tree> tree = read_tree(args.value("tree"), &reason);
  if (!tree) args.fail("tree", reason);
  std::uint64_t points = 0;
  if (kind == AnalysisKind::Curve) {
    // Read for curves only, so the other kinds ignore the key. The limit is inclusive: 100000
    // passes and 100001 is refused before the engine starts.
    points = args.unsigned_integer("numPoints");
    if (points > kMaxCurvePoints)
      args.fail("numPoints",
                "at most " + std::to_string(kMaxCurvePoints) + " points, got " + std::to_string(points));
  }

  try {
    // The lambda lets `answer` be const and built in place; the Tree case breaks out to the last
    // return.
    const Answer answer = [&] {
      switch (kind) {
        case AnalysisKind::Curve: return analyze_curve_answer(*tree, points);
        case AnalysisKind::Process: return analyze_process_answer(*tree);
        case AnalysisKind::Tree: break;
      }
      return analyze_answer(*tree);
    }();
    tree.reset();  // the request's copy goes as soon as the engine is done with it
    // The answer is written straight into its envelope: no second copy of a long text.
    std::string envelope(answer.ok() ? kOkEnvelopeHead : kErrorEnvelopeHead);
    // The writer appends to `envelope`, so the order head, answer, tail matters. The reply gets
    // the text only once it is complete: if write() throws, the partial envelope is discarded and
    // the page gets just the error.
    JsonOut out{envelope, {}};
    answer.write(out);
    envelope += kEnvelopeTail;
    call.reply.envelope(std::move(envelope));
  } catch (const std::exception& e) {
    report_failure(call.reply, std::string(operation_name(kind)) + " thread panicked: " + e.what());
  } catch (...) {
    report_failure(call.reply, std::string(operation_name(kind)) + " thread panicked: unknown failure");
  }
}

}  // namespace

void analyze_tree_command(CommandCall& call) { run_analysis(AnalysisKind::Tree, call); }
void analyze_curve_command(CommandCall& call) { run_analysis(AnalysisKind::Curve, call); }
void analyze_process_command(CommandCall& call) { run_analysis(AnalysisKind::Process, call); }

}  // namespace tovra
