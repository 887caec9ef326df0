// tovra-analyze: the engine's command-line harness for tests and benchmarks.
//   tovra-analyze [--curve N | --process] [FILE]
// Reads one Tree as JSON from FILE (or standard input), runs analyze (default), analyze_curve
// over N intervals (N + 1 points), or analyze_process on a thread with a 256 MiB stack, and writes the answer as
// one line of JSON. Exit status: 0 result, 1 ValidationError array, 2 unusable command line or
// input (message on standard error), 3 the engine could not answer (message on standard error).
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/entry.h"
#include "engine/failure.h"
#include "engine/model_read.h"
#include "engine/strict_json.h"

namespace {

constexpr std::size_t kEngineStackBytes = 268435456;  // 256 MiB, as for the analysis commands
constexpr std::uint64_t kMaxCurvePoints = 100000;
// The largest input read, as for the program's own file reader.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;  // 256 MiB

enum class Mode { Analyze, Curve, Process };

struct Job {
  Mode mode = Mode::Analyze;
  std::uint64_t points = 0;
  tovra::Tree tree;
  // Filled by the engine thread.
  bool answered = false;  // the whole answer was handed to standard output
  bool ok = false;        // the answer is the result (not the ValidationError array)
  bool write_failed = false;
  std::string failure;

  // Hands a piece of the answer to standard output and clears it.
  void write(std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) write_failed = true;
    text.clear();
  }
};

constexpr const char* kHelp =
    "Usage: tovra-analyze [--curve N | --process] [FILE]\n"
    "\n"
    "Reads one fault tree (a Tree JSON object) from FILE, or from standard input when FILE is\n"
    "absent or \"-\", runs the engine on it and writes the engine's answer to standard output\n"
    "as one line of JSON. The engine runs on a thread with a 256 MiB stack.\n"
    "\n"
    "  (no option)  analyze: minimal cut and path sets, top-event probability, importance\n"
    "               measures, mean time to failure, node probabilities, cut sequences\n"
    "  --curve N    analyze_curve: the unreliability curve and its density over N equal\n"
    "               intervals of task_time, which is N + 1 points from 0 to task_time\n"
    "               (N from 0 to 100000; 0 is taken as 1, giving the points 0 and task_time)\n"
    "  --process    analyze_process: the process view (the Markov chain's states and\n"
    "               transitions, or the static derivation)\n"
    "  -h, --help   print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the result\n"
    "  1  the tree is not valid: the answer is the list of validation errors\n"
    "  2  the command line is wrong, or the input cannot be read as a tree\n"
    "     (a one-line message on standard error)\n"
    "  3  the engine could not answer (a one-line message on standard error)\n";

int usage(const std::string& problem) {
  std::cerr << "tovra-analyze: " << problem
            << " (usage: tovra-analyze [--curve N | --process] [FILE], N from 0 to " << kMaxCurvePoints
            << "; tovra-analyze --help tells more)\n";
  return 2;
}

tovra::Answer compute(const Job& job) {
  switch (job.mode) {
    case Mode::Curve: return tovra::analyze_curve_answer(job.tree, job.points);
    case Mode::Process: return tovra::analyze_process_answer(job.tree);
    case Mode::Analyze: break;
  }
  return tovra::analyze_answer(job.tree);
}

// Computes the answer, then writes it to standard output as it is produced, so the whole text
// is never held at once.
void* run_engine(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  try {
    const tovra::Answer answer = compute(job);
    job.tree = tovra::Tree{};
    job.ok = answer.ok();
    std::string text;
    tovra::JsonOut out{text, [&job](std::string& piece) { job.write(piece); }};
    answer.write(out);
    text += '\n';
    job.write(text);
    job.answered = true;
  } catch (const tovra::EngineFailure& e) {
    job.failure = e.what();
  } catch (const std::bad_alloc&) {
    job.failure = "out of memory";
  } catch (const std::exception& e) {
    job.failure = std::string("internal error: ") + e.what();
  }
  return nullptr;
}

enum class Read { Ok, Failed, TooLarge };

// Reads the whole stream, at most kMaxInputBytes: a regular file that is larger is refused
// before anything is read, any other stream once it has passed the limit. Failed leaves errno
// set (a folder, an I/O error).
Read read_all(std::FILE* in, std::string& text) {
  struct stat st {};
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) return Read::TooLarge;
    text.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (n > kMaxInputBytes - text.size()) return Read::TooLarge;
    text.append(buffer, n);
  }
  return std::ferror(in) ? Read::Failed : Read::Ok;
}

}  // namespace

int main(int argc, char** argv) {
  Job job;
  bool mode_given = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--curve" || arg == "--process") {
      if (mode_given) return usage("give at most one of --curve and --process");
      mode_given = true;
      if (arg == "--process") {
        job.mode = Mode::Process;
        continue;
      }
      if (i + 1 >= argc) return usage("--curve needs a number of intervals");
      const std::string_view n = argv[++i];
      std::uint64_t points = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), points);
      if (n.empty() || ec != std::errc() || end != n.data() + n.size() || points > kMaxCurvePoints)
        return usage("--curve takes a whole number of intervals from 0 to " +
                     std::to_string(kMaxCurvePoints) + ", not \"" +
                     tovra::printable_excerpt(n, 40) + "\"");
      job.mode = Mode::Curve;
      job.points = points;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      return 0;
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + tovra::printable_excerpt(arg, 40));
    } else if (file) {
      return usage("give at most one file");
    } else {
      file = argv[i];
    }
  }

  std::string text;
  const bool from_file = file && std::string_view(file) != "-";
  const std::string source = from_file ? std::string(file) : "standard input";
  std::FILE* in = from_file ? std::fopen(file, "rb") : stdin;
  if (!in) {
    std::cerr << "tovra-analyze: cannot open " << source << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  const Read read = read_all(in, text);
  const int read_errno = errno;
  if (from_file) std::fclose(in);
  if (read == Read::TooLarge) {
    std::cerr << "tovra-analyze: " << source << " is larger than 256 MiB\n";
    return 2;
  }
  if (read == Read::Failed) {
    std::cerr << "tovra-analyze: cannot read " << source << ": " << std::strerror(read_errno) << "\n";
    return 2;
  }

  std::string error;
  std::optional<tovra::Tree> tree;
  try {
    tree = tovra::read_tree_text(text, &error);
  } catch (const std::bad_alloc&) {
    std::cerr << "tovra-analyze: out of memory while reading the tree\n";
    return 3;
  }
  if (!tree) {
    std::cerr << "tovra-analyze: not a tree: " << error << "\n";
    return 2;
  }
  job.tree = std::move(*tree);

  pthread_attr_t attr;
  pthread_t thread;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kEngineStackBytes);
  if (rc == 0) rc = pthread_create(&thread, &attr, run_engine, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "tovra-analyze: cannot start the engine thread: " << std::strerror(rc) << "\n";
    return 3;
  }
  pthread_join(thread, nullptr);

  if (!job.answered) {
    std::cerr << "tovra-analyze: " << tovra::printable_excerpt(job.failure, 500) << "\n";
    return 3;
  }
  if (std::fflush(stdout) != 0 || job.write_failed || std::ferror(stdout)) {
    std::cerr << "tovra-analyze: cannot write the answer\n";
    return 3;
  }
  return job.ok ? 0 : 1;
}
