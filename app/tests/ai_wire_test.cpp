/*
 * Checks the three conversions between streamed or stored chat data and the program's own types.
 * Tool call fragments are pushed into an accumulator and come out as whole calls, events are
 * turned into JSON text, and JSON message lists are read into messages or rejected with a precise
 * error. Event output is compared as text rather than as parsed JSON, so a change in field order
 * or escaping fails the test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ai/wire.h"

namespace tovra::ai {
namespace {

using nlohmann::json;

TEST(AiToolCallAcc, MergesFragmentsByIndexInIndexOrder) {
  ToolCallAcc acc;
  // Index 1 arrives before index 0, yet the result is ordered by index. Arguments are appended in
  // arrival order: for index 0, "" then {"a" then :1} gives {"a":1}.
  acc.push({{1, "call_b", "lookup", "{\"q\":"}, {0, "call_a", "add", ""}});
  // An empty id or name never clears one; a later non-empty id replaces it.
  acc.push({{1, "", "", "\"x\"}"}, {0, std::nullopt, std::nullopt, "{\"a\""}, {0, "call_a2", std::nullopt, ":1}"}});
  // A fragment carrying nothing but an index still opens a call. Index 7 lands at position 2 of
  // the result, so gaps between indexes aren't filled.
  acc.push({{7, std::nullopt, std::nullopt, std::nullopt}});
  const std::vector<ToolCall> calls = acc.finish();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (ToolCall{"call_a2", "add", "{\"a\":1}"}));
  EXPECT_EQ(calls[1], (ToolCall{"call_b", "lookup", "{\"q\":\"x\"}"}));
  EXPECT_EQ(calls[2], (ToolCall{"", "", ""}));  // a call without id or name is still returned
  // Finishing also empties the accumulator.
  EXPECT_TRUE(acc.empty());
}

TEST(AiEventJson, KindFirstThenFieldsInOrder) {
  // A missing finish reason is written as JSON null, distinct from the text "null". `dropped`
  // appears only in the row that sets it to 3. Tool arguments stay a string holding JSON, hence
  // their escaped quotes.
  const std::pair<AiEvent, std::string> cases[] = {
      {event::Delta{"你好 \"q\"\n"}, R"({"kind":"delta","text":"你好 \"q\"\n"})"},
      {event::Reasoning{"think"}, R"({"kind":"reasoning","text":"think"})"},
      {event::ToolCalls{{{"c1", "add", "{\"a\":1}"}}},
       R"({"kind":"tool_calls","calls":[{"id":"c1","name":"add","arguments":"{\"a\":1}"}]})"},
      {event::UsageCounts{{120, 35, 0}}, R"({"kind":"usage","prompt":120,"completion":35,"cached":0})"},
      {event::Sources{{{3, "T", "https://e.org", "E"}}},
       R"({"kind":"sources","sources":[{"index":3,"title":"T","url":"https://e.org","site_name":"E"}]})"},
      {event::Done{std::nullopt}, R"({"kind":"done","finish_reason":null})"},
      {event::Done{"null"}, R"({"kind":"done","finish_reason":"null"})"},
      {event::Done{"tool_calls"}, R"({"kind":"done","finish_reason":"tool_calls"})"},
      {event::Done{"stop", 3}, R"({"kind":"done","finish_reason":"stop","dropped":3})"},
      {event::Error{"接口报错：x"}, R"({"kind":"error","message":"接口报错：x"})"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(event_json(e), text);
  // The heads that text messages are joined under write the same JSON.
  EXPECT_EQ(std::string(kDeltaJsonHead) + R"("你好 \"q\"\n"})", event_json(event::Delta{"你好 \"q\"\n"}));
  // Each head stops just after the colon of "text", so the quoted, escaped text and a closing
  // brace complete the event.
  EXPECT_EQ(std::string(kReasoningJsonHead) + R"("think"})", event_json(event::Reasoning{"think"}));
}

TEST(AiChatMessages, ObjectAndArrayFormsAndTheirErrors) {
  std::string error;
  const auto read = [&](const char* text) { return read_chat_messages(json::parse(text), &error); };

  // A message may be an object or an array of role, content, tool_calls and tool_call_id in that
  // order, with the last two optional. Both forms can be mixed in one list, and an unknown key
  // such as "extra" is ignored.
  auto ok = read(R"([{"role":"user","content":"hi","extra":1},
                     {"role":"assistant","content":null,"tool_calls":[{"id":"c"}]},
                     {"role":"tool","content":[{"type":"text","text":"r"}],"tool_call_id":"c","tool_calls":null},
                     ["user","x"], ["assistant",null,[1],null], ["tool","y",null,"c2"]])");
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(ok->size(), 6u);
  EXPECT_EQ((*ok)[0].role, "user");
  EXPECT_EQ((*ok)[0].content, "hi");
  EXPECT_FALSE((*ok)[0].tool_calls);
  // Null content is accepted and kept as null; leaving the field out of an object is an error, as
  // the table below shows.
  EXPECT_TRUE((*ok)[1].content.is_null());
  EXPECT_EQ(*(*ok)[1].tool_calls, json::parse(R"([{"id":"c"}])"));
  EXPECT_FALSE((*ok)[2].tool_calls);  // null means none
  EXPECT_EQ(*(*ok)[2].tool_call_id, "c");
  // The tool calls are kept as the JSON they came as; a list holding a bare number passes.
  EXPECT_EQ(*(*ok)[4].tool_calls, json::array({1}));
  EXPECT_FALSE((*ok)[4].tool_call_id);
  EXPECT_EQ(*(*ok)[5].tool_call_id, "c2");

  // Errors inside the list name the message by its zero-based position: in the last row the first
  // message is valid, so the text says "message 1". One bad message fails the whole list.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"role":"user"})", "invalid type: a map, expected a sequence"},
      {R"([{"content":"x"}])", "message 0: missing field `role`"},
      {R"([{"role":"user"}])", "message 0: missing field `content`"},
      {R"([{"role":1,"content":"x"}])", "message 0: `role`: invalid type: a number, expected a string"},
      {R"([{"role":"tool","content":"x","tool_call_id":5}])",
       "message 0: `tool_call_id`: invalid type: a number, expected a string"},
      {R"([["user"]])", "message 0: invalid length 1, expected a message of 2 to 4 fields"},
      {R"([["user","x",null,null,null]])", "message 0: invalid length 5, expected a message of 2 to 4 fields"},
      {R"([{"role":"user","content":"x"},"hi"])", "message 1: invalid type: a string, expected a message"},
  };
  for (const auto& [text, why] : bad) {
    EXPECT_FALSE(read(text)) << text;
    EXPECT_EQ(error, why) << text;
  }
}

}  // namespace
}  // namespace tovra::ai
