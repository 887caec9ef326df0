#include <gtest/gtest.h>

#include <type_traits>

#include "app/ai/driver.h"

namespace tovra::ai {
namespace {

// Runs a driver over the given chunks and returns the events as JSON texts, with the flow
// that stopped it ("continue" when every chunk was taken, then finish() ran).
struct Outcome {
  std::vector<std::string> events;
  std::string end;
};

Outcome drive(const Dialect& dialect, const std::vector<std::string_view>& chunks, bool finish_at_end = true) {
  Outcome run;
  Driver d(dialect, [&](const AiEvent& e) { run.events.push_back(event_json(e)); });
  for (std::string_view c : chunks) {
    const Flow f = d.push(c);
    if (std::holds_alternative<flow::Continue>(f)) continue;
    if (std::holds_alternative<flow::Done>(f)) run.end = "done";
    if (auto* fail = std::get_if<flow::Fail>(&f)) run.end = "fail:" + fail->message;
    if (auto* abort = std::get_if<flow::Abort>(&f)) run.end = "abort:" + abort->message;
    return run;
  }
  if (finish_at_end) d.finish();
  run.end = "continue";
  return run;
}

// The stream cut into two chunks at every byte, and into single bytes: each gives `want`.
void expect_at_every_split(const Dialect& dialect, std::string_view stream, const Outcome& want) {
  for (std::size_t i = 0; i <= stream.size(); ++i) {
    const Outcome got = drive(dialect, {stream.substr(0, i), stream.substr(i)});
    ASSERT_EQ(got.events, want.events) << "split at " << i;
    ASSERT_EQ(got.end, want.end) << "split at " << i;
  }
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < stream.size(); ++i) bytes.push_back(stream.substr(i, 1));
  const Outcome got = drive(dialect, bytes);
  EXPECT_EQ(got.events, want.events);
  EXPECT_EQ(got.end, want.end);
}

TEST(AiDriver, OpenAiStreamSplitAtEveryByte) {
  const std::string stream =
      ": keep-alive comment\r\n"
      "event: message\r\n"
      "id: 1\n"
      "\n"
      "data:{\"choices\":[{\"delta\":{\"reasoning_content\":\"想一想\"}}]}\r\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"故障树\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"b\",\"function\":{\"name\":\"g\",\"arguments\":\"{\\\"x\\\"\"}}]}}]}\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"a\",\"function\":{\"name\":\"f\",\"arguments\":\"{}\"}}]}}]}\n"
      "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"function\":{\"arguments\":\":1}\"}}]}}]}\n"
      "data: {\"usage\":{\"prompt_tokens\":1,\"completion_tokens\":1}}\n"
      "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"tool_calls\"}],\"usage\":{\"prompt_tokens\":120,\"completion_tokens\":35,\"prompt_cache_hit_tokens\":7}}\n"
      "data: [DONE]\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"after the end\"}}]}\n";
  const Outcome want{{R"({"kind":"reasoning","text":"想一想"})", R"({"kind":"delta","text":"故障树"})",
                  R"({"kind":"tool_calls","calls":[{"id":"a","name":"f","arguments":"{}"},{"id":"b","name":"g","arguments":"{\"x\":1}"}]})",
                  R"({"kind":"usage","prompt":120,"completion":35,"cached":7})",
                  R"({"kind":"done","finish_reason":"tool_calls"})"},
                 "done"};
  expect_at_every_split(openai_dialect(), stream, want);
}

TEST(AiDriver, DashScopeStreamWithoutEndMarkerSplitAtEveryByte) {
  // DashScope sends no end marker: the body's end runs the finish sequence. The unterminated
  // last line is discarded, as SSE prescribes.
  const std::string stream =
      "id:1\nevent:result\n:HTTP_STATUS/200\n"
      "data:{\"output\":{\"search_info\":{\"search_results\":[{\"index\":1,\"title\":\"标题\",\"url\":\"https://e.org/a\",\"site_name\":\"E\"}]},\"choices\":[{\"finish_reason\":\"null\",\"message\":{\"role\":\"assistant\",\"content\":\"见[ref_1]\"}}]},\"usage\":{\"input_tokens\":9,\"output_tokens\":1}}\n\n"
      "id:2\nevent:result\n"
      "data:{\"output\":{\"choices\":[{\"finish_reason\":\"stop\",\"message\":{\"content\":\"。\"}}]},\"usage\":{\"input_tokens\":9,\"output_tokens\":2,\"prompt_tokens_details\":{\"cached_tokens\":4}}}\n\n"
      "data:{\"output\":{\"choices\":[{\"message\":{\"content\":\"unterminated\"}}]}}";
  const Outcome want{{R"({"kind":"delta","text":"见[ref_1]"})", R"({"kind":"delta","text":"。"})",
                  R"({"kind":"usage","prompt":9,"completion":2,"cached":4})",
                  R"({"kind":"sources","sources":[{"index":1,"title":"标题","url":"https://e.org/a","site_name":"E"}]})",
                  R"({"kind":"done","finish_reason":"stop"})"},
                 "continue"};
  expect_at_every_split(dashscope_dialect(), stream, want);
}

TEST(AiDriver, InBandErrorStopsAndDropsTheRest) {
  const std::string stream =
      "data:{\"output\":{\"choices\":[{\"message\":{\"content\":\"a\"}}]}}\n"
      "data:{\"code\":\"DataInspectionFailed\",\"message\":\"bad\"}\n"
      "data:{\"output\":{\"choices\":[{\"message\":{\"content\":\"b\"}}]}}\n";
  expect_at_every_split(dashscope_dialect(), stream,
                        Outcome{{R"({"kind":"delta","text":"a"})"}, "fail:DataInspectionFailed：bad"});
}

TEST(AiDriver, FinishSequenceRunsOnceAndOnlyHeldParts) {
  // No end marker, nothing held: just `done` with a null reason.
  EXPECT_EQ(drive(openai_dialect(), {"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"}).events,
            (std::vector<std::string>{R"({"kind":"delta","text":"x"})", R"({"kind":"done","finish_reason":null})"}));
  // An empty sources list is held but not sent; a second end marker in one payload is ignored.
  const Outcome r = drive(dashscope_dialect(),
                      {"data:{\"output\":{\"search_info\":{\"search_results\":[{\"index\":1}]}}}\n"
                       "data:{\"output\":{\"search_info\":{\"search_results\":[]}}}\n"});
  EXPECT_EQ(r.events, (std::vector<std::string>{R"({"kind":"sources","sources":[{"index":1,"title":"","url":"","site_name":""}]})",
                                                R"({"kind":"done","finish_reason":null})"}));
  // After Done, finish() adds nothing.
  std::vector<std::string> events;
  Driver d(openai_dialect(), [&](const AiEvent& e) { events.push_back(event_json(e)); });
  EXPECT_TRUE(std::holds_alternative<flow::Done>(d.push("data: [DONE]\ndata: [DONE]\n")));
  EXPECT_TRUE(std::holds_alternative<flow::Done>(d.push("data: {\"choices\":[{\"delta\":{\"content\":\"late\"}}]}\n")));
  d.finish();
  EXPECT_EQ(events, std::vector<std::string>{R"({"kind":"done","finish_reason":null})"});
}

// A dialect that records the payloads it is given.
class Recorder final : public Dialect {
 public:
  mutable std::vector<std::string> payloads;
  const char* name() const override { return "Recorder"; }
  std::vector<std::string> chat_urls(std::string_view, std::string_view) const override { return {}; }
  Headers stream_headers() const override { return {}; }
  nlohmann::json body(const ChatRequest&) const override { return {}; }
  std::vector<Frame> parse(std::string_view p) const override {
    payloads.emplace_back(p);
    return {};
  }
  std::string models_url(std::string_view, std::uint32_t) const override { return {}; }
  std::uint32_t models_pages() const override { return 1; }
  std::vector<std::string> parse_models(const nlohmann::json&) const override { return {}; }
  bool url_mismatch(std::string_view) const override { return false; }
  nlohmann::json probe_body(std::string_view) const override { return {}; }
};

TEST(AiDriver, DataLinesAndTheirPayloads) {
  Recorder rec;
  drive(rec, {"data:x\n  data: y \r\ndata:\ndata: \r\ndata\nData: z\n data:\u3000w\u3000\n:data: c\nevent: data: e\n"});
  EXPECT_EQ(rec.payloads, (std::vector<std::string>{"x", "y", "", "", "w"}));
}

TEST(AiDriver, LineLimitIsFourMebibytesOfUndelimitedText) {
  Recorder rec;
  const std::string exact(kMaxLineBytes, 'a');
  EXPECT_EQ(drive(rec, {exact}).end, "continue");
  // One byte more fails, even when the chunk holds line feeds: the whole buffer counts.
  std::string over(kMaxLineBytes + 1, 'a');
  over[10] = '\n';
  EXPECT_EQ(drive(rec, {over}).end, std::string("abort:") + kLineTooLongText);
  // A line built from many chunks fails at the chunk that passes the limit.
  std::string piece(1 << 16, 'b');
  std::vector<std::string_view> chunks(static_cast<std::size_t>(5 << 20) / piece.size(), piece);
  std::vector<std::string> events;
  Driver d(openai_dialect(), [&](const AiEvent& e) { events.push_back(event_json(e)); });
  ASSERT_TRUE(std::holds_alternative<flow::Continue>(d.push("data: {\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\ndata: ")));
  std::size_t taken = 0;
  Flow f = flow::Continue{};
  for (std::string_view c : chunks) {
    f = d.push(c);
    ++taken;
    if (!std::holds_alternative<flow::Continue>(f)) break;
  }
  ASSERT_TRUE(std::holds_alternative<flow::Abort>(f));
  EXPECT_EQ(taken, kMaxLineBytes / piece.size());  // "data: " plus 64 full pieces is just over 4 MiB
  EXPECT_EQ(events, std::vector<std::string>{R"({"kind":"delta","text":"ok"})"});
  // Lines that end keep the buffer small however long the stream is.
  Recorder many;
  std::string line = "data: " + std::string(1000, 'c') + "\n";
  Driver d2(many, [](const AiEvent&) {});
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(std::holds_alternative<flow::Continue>(d2.push(line)));
  EXPECT_EQ(many.payloads.size(), 10000u);
}

TEST(AiDriver, ReplyTextStopsAtItsLimitCutAtACharacter) {
  // Answer and reasoning count together; the piece that crosses the limit is sent up to the last
  // whole character before it, then the stream stops with the limit's error.
  const auto line = [](const char* member, std::string_view text) {
    return std::string("data: {\"choices\":[{\"delta\":{\"") + member + "\":\"" + std::string(text) + "\"}}]}\n";
  };
  const std::string half(kMaxReplyBytes / 2, 'r');
  const std::string rest(kMaxReplyBytes / 2 - 2, 'a');
  std::vector<std::string> kinds;
  std::size_t bytes = 0;
  Driver d(openai_dialect(), [&](const AiEvent& e) {
    std::visit([&](const auto& v) {
      using V = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<V, event::Delta> || std::is_same_v<V, event::Reasoning>) bytes += v.text.size();
      kinds.push_back(event_json(e).substr(0, 20));
    }, e);
  });
  ASSERT_TRUE(std::holds_alternative<flow::Continue>(d.push(line("reasoning_content", half))));
  ASSERT_TRUE(std::holds_alternative<flow::Continue>(d.push(line("content", rest))));
  // Two bytes are left: the three-byte "故" does not fit and is not cut in half.
  const Flow f = d.push(line("content", "故障") + line("content", "never"));
  ASSERT_TRUE(std::holds_alternative<flow::Abort>(f));
  EXPECT_EQ(std::get<flow::Abort>(f).message, kReplyTooLongText);
  EXPECT_EQ(bytes, kMaxReplyBytes - 2);
  EXPECT_EQ(kinds.size(), 2u);

  // Exactly the limit passes; the next byte stops, sending what fits of its piece.
  std::string got;
  Driver e(openai_dialect(), [&](const AiEvent& ev) {
    if (auto* t = std::get_if<event::Delta>(&ev)) got += t->text;
  });
  ASSERT_TRUE(std::holds_alternative<flow::Continue>(e.push(line("content", std::string(kMaxReplyBytes - 1, 'x')))));
  ASSERT_TRUE(std::holds_alternative<flow::Continue>(e.push(line("content", "y"))));
  EXPECT_TRUE(std::holds_alternative<flow::Abort>(e.push(line("content", "z"))));
  EXPECT_EQ(got.size(), kMaxReplyBytes);
  EXPECT_EQ(got.back(), 'y');
}

TEST(AiDriver, UnreadableFramesAreCountedInTheDoneEvent) {
  for (const Dialect* dialect : {&openai_dialect(), &dashscope_dialect()}) {
    SCOPED_TRACE(dialect->name());
    const bool dash = dialect == &dashscope_dialect();
    const auto text = [&](std::string_view t) {
      return dash ? "data: {\"output\":{\"choices\":[{\"message\":{\"content\":\"" + std::string(t) + "\"}}]}}\n"
                  : "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(t) + "\"}}]}\n";
    };
    const std::string stream = text("A") + "data: {not json\n" + text("B") +
                               (dash ? "data: {\"output\":{\"choices\":{}}}\n" : "data: {\"choices\":{}}\n") + text("X\\ud800Y") +
                               text("Z\xFF") + "data: \n";
    const Outcome got = drive(*dialect, {stream});
    EXPECT_EQ(got.events, (std::vector<std::string>{R"({"kind":"delta","text":"A"})", R"({"kind":"delta","text":"B"})",
                                                    R"({"kind":"delta","text":"X�Y"})", R"({"kind":"delta","text":"Z�"})",
                                                    R"({"kind":"done","finish_reason":null,"dropped":2})"}));
  }
}

TEST(AiDrainUtf8, SplitAndInvalidSequences) {
  struct Case {
    std::vector<std::string> chunks;
    std::string out;
    std::string pending;
  };
  const Case cases[] = {
      {{"\xE6\x95", "\x85\xE9\x9A\x9C"}, "故障", ""},
      {{"\xF0\x9F", "\x98", "\x80!"}, "\xF0\x9F\x98\x80!", ""},
      {{"a\xE6\x95"}, "a", "\xE6\x95"},
      {{"\xFFx"}, "\xEF\xBF\xBDx", ""},
      {{"\xE6\x95x"}, "\xEF\xBF\xBDx", ""},                     // a broken sequence is one U+FFFD
      {{"\xC0\xAF"}, "\xEF\xBF\xBD\xEF\xBF\xBD", ""},           // overlong: each byte invalid
      {{"\xED\xA0\x80"}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},  // surrogate
      {{"\xF4\x90\x80\x80"}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},  // above U+10FFFF
      {{"\xF0\x9F\x98", "x"}, "\xEF\xBF\xBDx", ""},
      {{"\x80\xE6"}, "\xEF\xBF\xBD", "\xE6"},
  };
  for (const Case& c : cases) {
    std::string pending, out;
    for (const std::string& chunk : c.chunks) drain_utf8(pending, chunk, out);
    EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.chunks);
    EXPECT_EQ(pending, c.pending) << ::testing::PrintToString(c.chunks);
  }
}

TEST(AiDriver, CutSequenceArrivesWholeAndInvalidBytesBecomeReplacement) {
  const std::string stream = "data: {\"choices\":[{\"delta\":{\"content\":\"分析\xFF\"}}]}\n";
  // The invalid byte becomes U+FFFD before the payload is parsed, so the text still arrives.
  expect_at_every_split(openai_dialect(), stream,
                        Outcome{{R"({"kind":"delta","text":"分析�"})", R"({"kind":"done","finish_reason":null})"}, "continue"});
}

}  // namespace
}  // namespace tovra::ai
