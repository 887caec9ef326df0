/*
 * Drives the command table the way the page does: a name and argument text go into dispatch, and a
 * JSON envelope comes back through a PageQueue. The CommandTable fixture owns the services that
 * commands work with, and its call helpers turn the asynchronous answer into a plain return value.
 * Tests that watch ordering, cancelling or load skip those helpers, dispatch onto a queue of their
 * own and poll it. Expected error texts are compared word for word, so a change of wording in the
 * commands shows up here.
 */
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/worker_thread.h"
#include "test_support.h"

namespace tovra {
namespace {

using nlohmann::json;
using testing::RecordingLauncher;
using testing::ScratchDir;
using testing::wait_for_reply;
using testing::write_bytes;

// Supplies fresh services for each test and the helpers to call a command and build the envelope
// it should answer. External opens go to a recording launcher, so tests can check what would have
// been opened.
class CommandTable : public ::testing::Test {
 protected:
  // test_commands is left alone here; tests that need the test_ commands switch it on themselves
  // before dispatching.
  CommandTable() {
    services.pending = &pending;
    services.launcher = &launcher;
    services.events = &events;
    services.cancels = &cancels;
    services.tasks = &tasks;
  }

  // Calls a command as the page does and returns its envelope (and any messages before it).
  json call_text(const std::string& cmd, const std::string& args_text, std::vector<PageMessage>* before = nullptr) {
    // A queue for each call keeps its reply apart from those of commands still running on another
    // queue, which is why id 1 can be reused.
    auto page = std::make_shared<PageQueue>(nullptr);
    dispatch(CommandRequest{cmd, args_text, page, Reply(page, 1)}, services);
    auto messages = wait_for_reply(*page);
    // No reply in time gives a null value, which equals no envelope, so the comparison in the
    // calling test fails instead of back() being called on an empty vector.
    if (messages.empty()) return nullptr;
    const json envelope = json::parse(messages.back().json);
    messages.pop_back();
    // The reply is the last message and has been removed, so a reply among the rest would mean the
    // command answered twice.
    for (const PageMessage& m : messages) EXPECT_NE(m.kind, PageMessage::Kind::Reply);
    if (before) *before = std::move(messages);
    return envelope;
  }
  json call(const std::string& cmd, const json& args) { return call_text(cmd, args.dump()); }

  static json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }
  static json ok(const json& value) { return {{"ok", true}, {"value", value}}; }

  PendingOpens pending;
  RecordingLauncher launcher;
  EventEmitter events;
  CancelRegistry cancels;
  // Declared after the objects that its tasks use, so it is destroyed before them. Moving it above
  // cancels or events would reverse that order.
  TaskPool tasks{4};
  CommandServices services;
};

TEST_F(CommandTable, NamesMatchExactly) {
  // Names that differ only in case or by a space are refused, and so are the test_ commands while
  // test_commands is not switched on.
  for (const char* name : {"Read_file", "read_file ", " read_file", "read", "READ_FILE", "", "check_update_x",
                           "test_stream", "test_wait", "test_cancel"})
    EXPECT_EQ(call(name, json::object()), error(std::string("command ") + name + " not found")) << name;
  EXPECT_EQ(launcher.opened.size(), 0u);
}

TEST_F(CommandTable, ArgumentErrorsNameTheKeyAndTheCommand) {
  ScratchDir dir;
  const std::string path = dir / "doc.tov";
  // A key set to null counts as missing, while a wrong type is named in the error together with
  // its value where it has a short one, such as integer `5`.
  const std::tuple<const char*, json, std::string> cases[] = {
      {"read_file", json::object(), "invalid args `path` for command `read_file`: missing required key path"},
      {"read_file", {{"path", nullptr}}, "invalid args `path` for command `read_file`: missing required key path"},
      {"read_file", {{"path", 5}}, "invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string"},
      {"write_file", {{"path", path}}, "invalid args `contents` for command `write_file`: missing required key contents"},
      {"write_file", {{"path", path}, {"contents", json::array()}},
       "invalid args `contents` for command `write_file`: invalid type: sequence, expected a string"},
      {"write_file_base64", {{"b64", "AAAA"}}, "invalid args `path` for command `write_file_base64`: missing required key path"},
      {"open_url", {{"url", true}}, "invalid args `url` for command `open_url`: invalid type: boolean `true`, expected a string"},
      {"open_installer", {{"path", json::object()}}, "invalid args `path` for command `open_installer`: invalid type: map, expected a string"},
  };
  for (const auto& [cmd, args, text] : cases) EXPECT_EQ(call(cmd, args), error(text)) << cmd << " " << args;
  EXPECT_FALSE(std::filesystem::exists(path));  // write_file without contents touched nothing
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(CommandTable, ArgumentTextIsReadStrictly) {
  // Sent as raw text because a json object cannot hold the same key twice; building it through
  // call would lose the duplicate before dispatch saw it.
  const auto dup = call_text("read_file", R"({"path":"a.tov","path":"b.tov"})");
  ASSERT_TRUE(dup["error"].is_string());
  EXPECT_TRUE(dup["error"].get<std::string>().starts_with("invalid args for command `read_file`: ")) << dup;
  EXPECT_EQ(call_text("read_file", "[1]"),
            error("invalid args for command `read_file`: invalid type: sequence, expected a map"));
  // Only the refusal is checked for unfinished JSON, not the wording of the parser's message.
  EXPECT_FALSE(call_text("read_file", "{").at("ok").get<bool>());
}

TEST_F(CommandTable, UnreadKeysAreIgnored) {
  ScratchDir dir;
  write_bytes(dir / "doc.tov", "text");
  EXPECT_EQ(call("read_file", {{"path", dir / "doc.tov"}, {"extra", {1, 2}}}), ok("text"));
}

TEST_F(CommandTable, FileCommandsAnswerValuesAndTexts) {
  ScratchDir dir;
  const std::string path = dir / "doc.tov";
  EXPECT_EQ(call("write_file", {{"path", path}, {"contents", "{\"a\":\"中\"}"}}), ok(nullptr));
  EXPECT_EQ(call("read_file", {{"path", path}}), ok("{\"a\":\"中\"}"));
  // Three characters are no valid base64 length. The read that follows shows the old contents, so
  // decoding has to succeed before the file is touched.
  EXPECT_EQ(call("write_file_base64", {{"path", path}, {"b64", "AAA"}}), error("Invalid input length: 3"));
  EXPECT_EQ(call("read_file", {{"path", path}}), ok("{\"a\":\"中\"}"));
  // The path is refused for containing .. at all, even though it would reduce to the document just
  // written.
  EXPECT_EQ(call("read_file", {{"path", dir / "x/../doc.tov"}}), error("非法路径（含 ..）"));
  // The spaces around the address are trimmed: the launcher's record below holds it without them.
  EXPECT_EQ(call("open_url", {{"url", " https://example.com "}}), ok(nullptr));
  EXPECT_EQ(call("open_url", {{"url", "ftp://example.com"}}), error("不支持的链接类型"));
  EXPECT_EQ(call("open_installer", {{"path", dir / "setup.pkg"}}), error("不支持的安装包类型"));
  // One entry for three calls: the ftp link and the .pkg file were refused before reaching the
  // launcher.
  EXPECT_EQ(launcher.opened, (std::vector<std::string>{"https://example.com"}));
}

TEST_F(CommandTable, TakePendingOpenFilesEmptiesTheQueue) {
  pending.push({"/a.tov", "/b.TOVRA"});
  // The paths come back in the order they were pushed, and taking them empties the list, so the
  // next call answers an empty array rather than null.
  EXPECT_EQ(call("take_pending_open_files", json::object()), ok({"/a.tov", "/b.TOVRA"}));
  EXPECT_EQ(call("take_pending_open_files", json::object()), ok(json::array()));
  // It reads no arguments: whatever is sent is ignored.
  EXPECT_EQ(call("take_pending_open_files", {{"path", 1}}), ok(json::array()));
}

TEST_F(CommandTable, TestStreamIsOnlyThereForAutomationAndOrdersItsMessages) {
  services.test_commands = true;
  std::vector<PageMessage> before;
  // A channel travels as an object whose __tovraChannel key holds its id, here 4; the messages
  // sent on it carry that id. The bare number 3 further down is refused for lacking this form.
  const json answer = call_text("test_stream", R"({"count":50,"on":{"__tovraChannel":4}})", &before);
  EXPECT_EQ(answer, ok(50));
  ASSERT_EQ(before.size(), 50u);
  // Message i must be {"n":i}, so a lost, repeated or reordered message fails at its own index.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].kind, PageMessage::Kind::Channel);
    EXPECT_EQ(before[i].id, 4u);
    EXPECT_EQ(json::parse(before[i].json), json({{"n", i}}));
  }
  EXPECT_EQ(call("test_stream", {{"count", 1}, {"on", 3}}),
            error("invalid args `on` for command `test_stream`: invalid type: integer `3`, expected a channel"));
}

TEST_F(CommandTable, AsyncCommandsStreamEmitAndAreCancelledThroughTheWindowQueue) {
  services.test_commands = true;
  // The events are attached to the same queue as the command's channel, so the order between the
  // channel message and the event can be checked.
  auto page = std::make_shared<PageQueue>(nullptr);
  events.attach(page);
  // dispatch returns while the command runs on: it waits for its cancel off this thread.
  dispatch(CommandRequest{"test_wait", R"({"id":"doc-1","on":{"__tovraChannel":2}})", page, Reply(page, 1)},
           services);
  std::vector<PageMessage> seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls because the command runs on another thread. The 30 seconds only limit a failing run; a
  // passing one leaves as soon as both messages are there.
  while (seen.size() < 2 && std::chrono::steady_clock::now() < end) {
    for (PageMessage& m : testing::drain(*page)) seen.push_back(std::move(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(seen.size(), 2u);  // started, announced, not answered
  EXPECT_EQ(seen[0].kind, PageMessage::Kind::Channel);
  EXPECT_EQ(seen[0].id, 2u);
  EXPECT_EQ(json::parse(seen[0].json), json({{"started", "doc-1"}}));
  EXPECT_EQ(seen[1].kind, PageMessage::Kind::Event);
  EXPECT_EQ(seen[1].event, "test://waiting");
  EXPECT_EQ(json::parse(seen[1].json), "doc-1");

  // These calls use queues of their own, so the reply of test_wait stays alone on page. The value
  // tells whether a running request had that id: false for doc-2, true for doc-1.
  EXPECT_EQ(call("test_cancel", {{"id", "doc-2"}}), ok(false));  // another document: nothing to stop
  EXPECT_EQ(call("test_cancel", {{"id", "doc-1"}}), ok(true));
  const auto rest = wait_for_reply(*page);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].id, 1u);
  EXPECT_EQ(json::parse(rest[0].json), ok("cancelled"));
}

TEST_F(CommandTable, ManyAsyncCommandsAtOnceAllAnswerInTheirOrderOfCompletion) {
  services.test_commands = true;
  // Twelve calls go to a pool of 4 threads. Each uses the same number for its channel and its
  // reply, which lets the loop below match messages to answers by id alone.
  auto page = std::make_shared<PageQueue>(nullptr);
  // More calls than the pool has threads: the later ones wait their turn, none is lost.
  for (std::uint64_t i = 0; i < 12; ++i)
    dispatch(CommandRequest{"test_stream", R"({"count":20,"on":{"__tovraChannel":)" + std::to_string(i) + "}}",
                            page, Reply(page, i)},
             services);
  std::map<std::uint64_t, std::uint64_t> messages;  // channel -> messages before its reply
  std::set<std::uint64_t> answered;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered.size() < 12 && std::chrono::steady_clock::now() < end) {
    for (const PageMessage& m : testing::drain(*page)) {
      if (m.kind == PageMessage::Kind::Channel) {
        // Replies may arrive in any order among the calls, but within one call the reply must come
        // last.
        EXPECT_FALSE(answered.contains(m.id)) << "a message after its reply: " << m.id;
        ++messages[m.id];
      } else {
        EXPECT_EQ(m.json, R"({"ok":true,"value":20})");
        // Looked up when the reply arrives, so it counts just the messages that came before it.
        EXPECT_EQ(messages[m.id], 20u) << m.id;
        // insert reports false for an id already in the set, which exposes a second answer to the
        // same call.
        EXPECT_TRUE(answered.insert(m.id).second) << "answered twice: " << m.id;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(answered.size(), 12u);
}

// A valid static tree and one with an empty gate.
const char* kTree = R"({"top":"G1","gates":[{"id":"G1","gate":{"type":"or"},"inputs":["E1","E2"]}],
  "events":[{"id":"E1","prob":0.1},{"id":"E2","prob":0.2}],"task_time":100})";
// The tree reader accepts this one; it is the validation behind it that refuses the gate. The
// answer is therefore an array of error objects and not an argument error text.
const char* kEmptyGateTree = R"({"top":"G1","gates":[{"id":"G1","gate":{"type":"and"},"inputs":[]}],"events":[]})";

TEST_F(CommandTable, AnalysisArgumentsAreCheckedBeforeTheEngineRuns) {
  const json tree = json::parse(kTree);
  // For numPoints, a negative integer is an invalid value, while a fraction or a string is an
  // invalid type. 100001 is the first count above the limit.
  const std::tuple<const char*, json, std::string> cases[] = {
      {"analyze_tree", json::object(), "invalid args `tree` for command `analyze_tree`: missing required key tree"},
      {"analyze_process", {{"tree", nullptr}}, "invalid args `tree` for command `analyze_process`: missing required key tree"},
      {"analyze_curve", {{"tree", tree}}, "invalid args `numPoints` for command `analyze_curve`: missing required key numPoints"},
      {"analyze_curve", {{"tree", tree}, {"numPoints", -1}},
       "invalid args `numPoints` for command `analyze_curve`: invalid value: integer `-1`, expected u64"},
      {"analyze_curve", {{"tree", tree}, {"numPoints", 1.5}},
       "invalid args `numPoints` for command `analyze_curve`: invalid type: floating point `1.5`, expected u64"},
      {"analyze_curve", {{"tree", tree}, {"numPoints", "60"}},
       "invalid args `numPoints` for command `analyze_curve`: invalid type: string \"60\", expected u64"},
      {"analyze_curve", {{"tree", tree}, {"numPoints", 100001}},
       "invalid args `numPoints` for command `analyze_curve`: at most 100000 points, got 100001"},
  };
  for (const auto& [cmd, args, text] : cases) EXPECT_EQ(call(cmd, args), error(text)) << cmd << " " << args;

  // A tree that the reader refuses is an argument error for `tree`, with the reader's reason.
  const json bad = call("analyze_tree", {{"tree", {{"top", "G1"}, {"gates", json::array()}}}});
  // The type is asserted first because get<std::string>() throws on anything else, for example on
  // a validation error array.
  ASSERT_TRUE(bad["error"].is_string()) << bad;
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("invalid args `tree` for command `analyze_tree`: ")) << bad;
  // So is a key given twice inside the tree.
  const json dup = call_text("analyze_tree", R"({"tree":{"top":"A","top":"B","gates":[],"events":[]}})");
  ASSERT_TRUE(dup["error"].is_string()) << dup;
  EXPECT_FALSE(dup["ok"].get<bool>());
}

TEST_F(CommandTable, AnalysesAnswerResultsOrTheValidationErrorArray) {
  const json tree = json::parse(kTree);
  const json empty_gate = json::parse(kEmptyGateTree);

  const json result = call("analyze_tree", {{"tree", tree}});
  ASSERT_EQ(result["ok"], true) << result;
  // G1 is an or gate, so E1 alone or E2 alone brings about the top event: two cut sets with one
  // member each.
  EXPECT_EQ(result["value"]["min_cut_sets"], json({{"E1"}, {"E2"}}));
  const json curve = call("analyze_curve", {{"tree", tree}, {"numPoints", 60}});
  ASSERT_EQ(curve["ok"], true) << curve;
  // The curve holds one value more than numPoints: 60 gives 61.
  EXPECT_EQ(curve["value"].size(), 61u);
  const json process = call("analyze_process", {{"tree", tree}});
  ASSERT_EQ(process["ok"], true) << process;
  EXPECT_EQ(process["value"]["kind"], "static");
  for (const char* cmd : {"analyze_tree", "analyze_process"}) {
    const json errors = call(cmd, {{"tree", empty_gate}});
    EXPECT_EQ(errors, json({{"ok", false}, {"error", {{{"kind", "empty_gate"}, {"id", "G1"}}}}})) << cmd;
  }
  const json curve_errors = call("analyze_curve", {{"tree", empty_gate}, {"numPoints", 60}});
  // Asserted before indexing, since [0] on an error text would throw instead of reporting the
  // envelope.
  ASSERT_TRUE(curve_errors["error"].is_array()) << curve_errors;
  EXPECT_EQ(curve_errors["error"][0]["kind"], "empty_gate");
}

TEST_F(CommandTable, ManyAnalysesAtOnceAllAnswer) {
  const json args = {{"tree", json::parse(kTree)}};
  auto page = std::make_shared<PageQueue>(nullptr);
  // Eight analyses share 4 threads and one queue, told apart by reply ids 0 to 7.
  for (std::uint64_t i = 0; i < 8; ++i) dispatch(CommandRequest{"analyze_tree", args.dump(), page, Reply(page, i)}, services);
  std::set<std::uint64_t> answered;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered.size() < 8 && std::chrono::steady_clock::now() < end) {
    for (const PageMessage& m : testing::drain(*page)) {
      // An analysis sends no channel messages or events, so anything but a reply here is an error.
      EXPECT_EQ(m.kind, PageMessage::Kind::Reply);
      EXPECT_TRUE(answered.insert(m.id).second) << "answered twice: " << m.id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // If the deadline ended the loop, the missing answers show up here as a smaller count.
  EXPECT_EQ(answered.size(), 8u);
}

}  // namespace
}  // namespace tovra
