// The command-line harness: exit status and output shape for each kind of answer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/entry.h"
#include "engine/model_read.h"

namespace {

namespace fs = std::filesystem;

// The status of -1 stays for a process that did not exit by itself, such as one ended by a signal,
// so a crash can never match the statuses 0 to 3 the tests expect.
struct HarnessRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets its own folder, but the file names in it are fixed: a second `run` in the same
// test overwrites the first one's input and output. That is why `run` returns the contents as
// strings and not the paths.
class Harness : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tovra-harness-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads the raw bytes, so that answers can be compared byte for byte. A file that does not open
  // gives an empty string.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the harness with `args` (already shell-safe) on `input`, given as a file argument or
  // on standard input.
  HarnessRun run(const std::string& args, const std::string& input, bool as_file = true) {
    const fs::path in = dir_ / "in.json", out = dir_ / "out", err = dir_ / "err";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // shell starts the harness on the file.
    std::ofstream(in, std::ios::binary) << input;
    // Only the paths are quoted. `args` goes in bare, so "--curve 60" becomes two words, and a
    // test can put a quoted path of its own there; it then passes `as_file` false, so that in.json
    // is only standard input.
    const std::string command = std::string("'") + TOVRA_ANALYZE_BIN + "' " + args +
                                (as_file ? " '" + in.string() + "'" : " < '" + in.string() + "'") +
                                " > '" + out.string() + "' 2> '" + err.string() + "'";
    const int raw = std::system(command.c_str());
    HarnessRun r;
    // `std::system` gives a wait status and not the exit status: on Linux an exit with 1 arrives
    // as 256, so it must be decoded.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // True when the first newline is also the last character: "ab\n" passes (2 == 3 - 1), "a\nb\n"
  // does not. The empty test comes first because `back()` needs a character.
  static bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
  }

  fs::path dir_;
};

constexpr const char* kValid =
    R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A","B"]}],"events":[{"id":"A","prob":0.1},{"id":"B","prob":0.2}],"task_time":1})";

TEST_F(Harness, ValidationErrorsExitOneWithTheArray) {
  // The mode must not matter: the tree is checked before the kind of answer is chosen, so all
  // three print the same array.
  for (const char* mode : {"", "--curve 60", "--process"}) {
    SCOPED_TRACE(mode);
    for (bool as_file : {true, false}) {
      const HarnessRun r = run(mode, R"({"top":"T","gates":[],"events":[{"id":"A","prob":2}]})", as_file);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "[{\"kind\":\"top_not_gate\"},{\"kind\":\"prob_out_of_range\",\"id\":\"A\"}]\n");
      EXPECT_EQ(r.err, "");
    }
  }
  // Depth beyond the limit, through the whole road.
  std::string chain = R"({"top":"G0","gates":[)";
  // G0 to G2000 are 2001 gates, each the only input of the one before, and the last one takes the
  // event A.
  for (int i = 0; i <= 2000; ++i)
    chain += (i ? "," : "") + std::string(R"({"id":"G)") + std::to_string(i) + R"(","gate":{"type":"or"},"inputs":[")" +
             (i == 2000 ? std::string("A") : "G" + std::to_string(i + 1)) + "\"]}";
  chain += R"(],"events":[{"id":"A","prob":0.5}]})";
  const HarnessRun r = run("", chain);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[{\"kind\":\"too_deep\",\"limit\":2000}]\n");
}

TEST_F(Harness, ValidTreeGetsAnAnswerOrAOneLineFailure) {
  // 0 and 100000 are the two ends of the range `--curve` accepts; -1 and 100001 are refused in a
  // later test.
  for (const char* mode : {"", "--curve 0", "--curve 100000", "--process"}) {
    SCOPED_TRACE(mode);
    const HarnessRun r = run(mode, kValid);
    if (r.status == 0) {
      EXPECT_TRUE(one_line(r.out)) << r.out;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(one_line(r.err)) << r.err;
    }
  }
}

// An answer far longer than one piece of the harness's output reaches standard output whole,
// byte for byte what the engine's answer is as one string.
TEST_F(Harness, LongAnswersArriveWholeAndInOrder) {
  std::string tree = R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":[)";
  std::string events;
  for (int i = 0; i < 3000; ++i) {
    const std::string id = "\"event-" + std::to_string(i) + "\"";
    tree += (i ? "," : "") + id;
    events += (i ? "," : "") + std::string(R"({"id":)") + id + R"(,"prob":0.001})";
  }
  tree += "]}],\"events\":[" + events + "],\"task_time\":1}";
  std::string error;
  const std::optional<tovra::Tree> parsed = tovra::read_tree_text(tree, &error);
  ASSERT_TRUE(parsed) << error;
  const tovra::EngineAnswer expected = tovra::analyze_json(*parsed);
  ASSERT_TRUE(expected.ok);
  // Guards the test itself: if the piece size grows or the answer shrinks, the output would no
  // longer cross several pieces and the comparison below would prove little.
  ASSERT_GT(expected.json.size(), 4 * tovra::JsonOut::kDrainBytes);
  for (bool as_file : {true, false}) {
    const HarnessRun r = run("", tree, as_file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Compared inside EXPECT_TRUE so that a failure prints a size and not two very long strings.
    EXPECT_TRUE(r.out == expected.json + "\n") << "the harness wrote " << r.out.size() << " bytes";
  }
}

TEST_F(Harness, UnreadableInputOrCommandLineExitsTwo) {
  struct Case {
    std::string args;
    std::string input;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "", "empty input"},
      {"", "{\"top\":\"T\",\"top\":\"U\",\"gates\":[],\"events\":[]}", "duplicate key"},
      {"", "{\"top\":\"T\",\"gates\":[],\"events\":[],\"task_time\":1e400}", "too large for a double"},
      {"", "{\"top\":\"T\",\"gates\":[]}", "missing field `events`"},
      {"", "{\"top\":\"\xFF\",\"gates\":[],\"events\":[]}", "UTF-8"},
      {"", "[1,2", "syntax error"},
      {"--curve 100001", kValid, "--curve"},
      {"--curve -1", kValid, "--curve"},
      {"--curve 1.5", kValid, "--curve"},
      {"--curve x", kValid, "--curve"},
      {"--curve 5 --process", kValid, "at most one"},
      {"--fast", kValid, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.input);
    const HarnessRun r = run(c.args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
  }
  // An input over 256 MiB is refused before it is read (a sparse file: nothing is written), as
  // a file argument and on standard input.
  {
    const fs::path big = dir_ / "big.json";
    std::ofstream(big, std::ios::binary) << "{";
    // One byte over the limit, 268435457 in all, so the test fixes the bound itself.
    fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);
    const HarnessRun r = run("'" + big.string() + "'", "", false);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_NE(r.err.find("larger than 256 MiB"), std::string::npos) << r.err;
    const fs::path err = dir_ / "stdin-err";
    // Written out by hand because `run` always takes standard input from in.json.
    const int raw = std::system((std::string("'") + TOVRA_ANALYZE_BIN + "' < '" + big.string() +
                                 "' > /dev/null 2> '" + err.string() + "'").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_NE(slurp(err).find("larger than 256 MiB"), std::string::npos) << slurp(err);
  }
  const HarnessRun missing = run("'" + (dir_ / "no-such-file.json").string() + "'", "", false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(one_line(missing.err)) << missing.err;
  // A folder opens but cannot be read: said so, not mistaken for empty input.
  const HarnessRun folder = run("'" + dir_.string() + "'", "", false);
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(one_line(folder.err)) << folder.err;
  EXPECT_NE(folder.err.find("cannot read"), std::string::npos) << folder.err;
}

TEST_F(Harness, HelpTellsEveryOptionAndEveryExitStatus) {
  for (const char* flag : {"--help", "-h"}) {
    const HarnessRun r = run(flag, "", false);
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.err, "") << flag;
    // Each part is looked for on its own, so their order is free. The newline before a status
    // number makes it start a line.
    for (const char* part : {"Usage: tovra-analyze [--curve N | --process] [FILE]\n", "standard input",
                             "--curve N", "N + 1 points", "100000", "--process", "-h, --help", "Exit status:",
                             "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  "})
      EXPECT_NE(r.out.find(part), std::string::npos) << flag << ": " << part;
  }
}

}  // namespace
