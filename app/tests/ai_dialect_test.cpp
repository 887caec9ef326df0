/*
 * Checks the two dialects that turn a chat request into endpoint URLs, headers and a JSON body,
 * and turn payloads and model lists back into frames and names. It works on text alone, with no
 * server: a table row or literal goes in, and the result is compared exactly. One group of tests
 * covers the way out (choice of dialect, URLs, bodies), the other the way back (frames, model
 * names, mismatch texts). Both dialects are reached through two shared const references, and the
 * body tests take their messages from one helper.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ai/dialect.h"

namespace tovra::ai {
namespace {

using nlohmann::json;

const Dialect& kOpenAi = openai_dialect();
const Dialect& kDash = dashscope_dialect();

// Builds the history for the body tests. The assistant message has null content and a tool call,
// so it shows that null is sent and not dropped. With last_role "tool" the last message also
// carries the id "c", which answers that call; with "user" it has none. The list is returned by
// value, and ChatRequest keeps only a pointer to it, so a caller must hold it in a variable that
// outlives the request.
std::vector<ChatMsg> conversation(const char* last_role) {
  return {ChatMsg{"system", "s", std::nullopt, std::nullopt}, ChatMsg{"assistant", nullptr, json::array({{{"id", "c"}, {"type", "function"}}}), std::nullopt},
          ChatMsg{last_role, "q", std::nullopt, std::string(last_role) == "tool" ? std::optional<std::string>("c") : std::nullopt}};
}

// The native dialect needs three things at once: the provider spelled exactly "qwen", "dashscope."
// in the URL, and the API path. The third row has the right host but the compatible-mode path, so
// it stays with OpenAi.
TEST(AiDialectFor, NativeDashScopeOnlyForQwenWithAnApiUrl) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"qwen", "https://dashscope.aliyuncs.com/api/v1", "DashScope"},
      {"qwen", "https://dashscope-intl.aliyuncs.com/api/v1", "OpenAi"},  // no "dashscope."
      {"qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1", "OpenAi"},
      {"Qwen", "https://dashscope.aliyuncs.com/api/v1", "OpenAi"},
      {"qwen", "https://DASHSCOPE.aliyuncs.com/API/v1", "OpenAi"},  // case-sensitive
      {"custom", "https://dashscope.aliyuncs.com/api/v1", "OpenAi"},
      {"deepseek", "https://api.deepseek.com", "OpenAi"},
  };
  // STREQ compares the characters of the names; a plain EQ on C strings would compare pointers.
  for (const auto& [provider, base, name] : cases) EXPECT_STREQ(dialect_for(provider, base).name(), name) << base;
}

TEST(AiDialectUrls, TrailingSlashesGoBlanksStay) {
  EXPECT_EQ(kOpenAi.chat_urls("https://h/v1//", "m"), std::vector<std::string>{"https://h/v1/chat/completions"});
  // Only slashes are trimmed from the end. A blank after "v1" stays in the URL, and it would also
  // shield a slash standing before it.
  EXPECT_EQ(kOpenAi.chat_urls("https://h/v1 ", "m"), std::vector<std::string>{"https://h/v1 /chat/completions"});
  // The page number 3 leaves no trace here, because this dialect's list has a single page; the
  // DashScope URL below carries its page as page_no.
  EXPECT_EQ(kOpenAi.models_url("https://h/v1/", 3), "https://h/v1/models");
  EXPECT_EQ(kDash.models_url("https://d/api/v1/", 7), "https://d/api/v1/models?page_size=100&page_no=7");
  EXPECT_EQ(kOpenAi.models_pages(), 1u);
  EXPECT_EQ(kDash.models_pages(), 10u);
  EXPECT_TRUE(kOpenAi.stream_headers().empty());
  // DashScope is asked for a stream by this header, as its body has no stream member; the OpenAi
  // body says "stream":true instead and needs no header.
  EXPECT_EQ(kDash.stream_headers(), (Headers{{"X-DashScope-SSE", "enable"}}));
}

// Both endpoints are returned for each model here, and only their order depends on the name. Going
// by the rows, "vl" and "omni" names come multimodal first whatever their case, as does "qwen"
// followed directly by a dotted version: qwen2.5 and qwen3.6-plus do, while qwen3-235b (no dot),
// qwen-plus-2.5 (version not after "qwen") and qwen3.7-max do not.
TEST(AiDialectUrls, DashScopeEndpointOrderByModel) {
  const std::string text = "https://d/api/v1/services/aigc/text-generation/generation";
  const std::string multi = "https://d/api/v1/services/aigc/multimodal-generation/generation";
  const std::pair<const char*, bool> cases[] = {
      {"qwen-plus", false}, {"qwen-max", false}, {"qwen3.6-plus", true}, {"qwen3.5-omni-plus", true},
      {"qwen3.7-max", false}, {"Qwen-VL-Plus", true}, {"qwen2.5", true}, {"qwen3-235b", false},
      {"deepseek-v3.1", false}, {"my-omni", true}, {"qwen-plus-2.5", false},
  };
  for (const auto& [model, multimodal_first] : cases) {
    const auto want = multimodal_first ? std::vector{multi, text} : std::vector{text, multi};
    EXPECT_EQ(kDash.chat_urls("https://d/api/v1", model), want) << model;
  }
}

TEST(AiDialectBody, OpenAiMembersByProviderAndFlags) {
  const std::vector<ChatMsg> msgs = conversation("user");
  // The parameters are written with z before a on purpose: nlohmann's default object sorts its
  // keys, so the expected body has a before z.
  const json tools = json::parse(R"([{"type":"function","function":{"name":"f","parameters":{"z":1,"a":2}}}])");
  const std::string messages =
      R"([{"content":"s","role":"system"},{"content":null,"role":"assistant","tool_calls":[{"id":"c","type":"function"}]},{"content":"q","role":"user"}])";
  struct Case {
    const char* provider;
    const char* model;
    bool thinking, json_mode, with_tools;
    std::string want;
  };
  // The rows differ mainly in the thinking switch. DeepSeek gets a "thinking" object for
  // deepseek-reasoner and DeepSeek-V4 but none for deepseek-chat, even with the flag on;
  // siliconflow gets it for the model "any"; qwen gets enable_thinking. The last row shows that
  // the provider counts too: deepseek-reasoner under "openai" gets no switch.
  const Case cases[] = {
      {"deepseek", "deepseek-chat", true, false, false,
       R"({"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"deepseek-chat","stream":true,"stream_options":{"include_usage":true}})"},
      {"deepseek", "deepseek-reasoner", false, false, false,
       R"({"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"deepseek-reasoner","stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"disabled"}})"},
      {"deepseek", "DeepSeek-V4", true, true, false,
       R"({"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"DeepSeek-V4","response_format":{"type":"json_object"},"stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"enabled"}})"},
      {"siliconflow", "any", false, false, true,
       R"({"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"any","stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"disabled"},"tool_choice":"auto","tools":[{"function":{"name":"f","parameters":{"a":2,"z":1}},"type":"function"}]})"},
      {"qwen", "qwen-plus", false, false, false,
       R"({"enable_thinking":false,"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"qwen-plus","stream":true,"stream_options":{"include_usage":true}})"},
      {"openai", "deepseek-reasoner", true, false, false,
       R"({"max_tokens":8192,"messages":)" + messages +
           R"(,"model":"deepseek-reasoner","stream":true,"stream_options":{"include_usage":true}})"},
  };
  for (const Case& c : cases) {
    // A fresh request for each row keeps the tools of one row out of the next.
    ChatRequest r;
    r.provider = c.provider;
    r.model = c.model;
    r.messages = &msgs;
    r.thinking = c.thinking;
    r.json = c.json_mode;
    // Without this branch tools and tool_choice stay unset, and the body then has neither member.
    if (c.with_tools) {
      r.tools = &tools;
      r.tool_choice = "auto";
    }
    // The comparison is on the serialised text, so key order and spacing count as well as the
    // values.
    EXPECT_EQ(body_text(kOpenAi.body(r)), c.want) << c.provider << " " << c.model;
  }
}

TEST(AiDialectBody, DashScopeParametersAndForcedSearch) {
  const std::string messages_user =
      R"([{"content":"s","role":"system"},{"content":null,"role":"assistant","tool_calls":[{"id":"c","type":"function"}]},{"content":"q","role":"user"}])";
  const std::vector<ChatMsg> user_last = conversation("user");
  const std::vector<ChatMsg> tool_last = conversation("tool");
  const std::vector<ChatMsg> none;
  // One request is changed step by step through this test, so each check builds on the fields set
  // before it; moving a block changes what the later ones see.
  ChatRequest r;
  r.provider = "qwen";
  r.model = "qwen-plus";
  r.messages = &user_last;
  r.thinking = true;
  // Search is not set here, yet the body enables it: on is the default for this dialect's request.
  // The messages go under "input" and the options under "parameters".
  EXPECT_EQ(body_text(kDash.body(r)),
            R"({"input":{"messages":)" + messages_user +
                R"(},"model":"qwen-plus","parameters":{"enable_search":true,"enable_thinking":true,"incremental_output":true,"max_tokens":8192,"result_format":"message","search_options":{"citation_format":"[ref_<number>]","enable_citation":true,"enable_source":true,"forced_search":true}}})");

  // Search is forced only when the last message is the user's. A tool result at the end turns it
  // off, and so does an empty list, which has no last message to look at.
  r.messages = &tool_last;
  EXPECT_EQ(kDash.body(r)["parameters"]["search_options"]["forced_search"], false);
  r.messages = &none;
  EXPECT_EQ(kDash.body(r)["parameters"]["search_options"]["forced_search"], false);

  const json tools = json::array({{{"type", "function"}}});
  // Goes back to the history ending with the user, so that the missing search members below come
  // from search being off and not from the last role.
  r.messages = &user_last;
  r.search = false;
  r.thinking = false;
  r.json = true;
  r.tools = &tools;
  r.tool_choice = "none";
  EXPECT_EQ(body_text(kDash.body(r)["parameters"]),
            R"({"enable_thinking":false,"incremental_output":true,"max_tokens":8192,"response_format":{"type":"json_object"},"result_format":"message","tool_choice":"none","tools":[{"type":"function"}]})");
}

// A probe asks for one token and has no stream member, so it is a plain request with the smallest
// answer.
TEST(AiDialectBody, ProbeBodies) {
  EXPECT_EQ(body_text(kOpenAi.probe_body("m")), R"({"max_tokens":1,"messages":[{"content":"ping","role":"user"}],"model":"m"})");
  EXPECT_EQ(body_text(kDash.probe_body("m")),
            R"({"input":{"messages":[{"content":"ping","role":"user"}]},"model":"m","parameters":{"max_tokens":1,"result_format":"message"}})");
}

using Frames = std::vector<Frame>;

// Frames come in a fixed order, whatever the order in the payload: usage, finish, reasoning, text,
// then Unreadable for a part of the wrong type. One bad part does not discard the good ones, so
// content 7 beside reasoning "r" gives Reasoning and then Unreadable. Only the first choice is
// read, and empty strings give no text frame.
TEST(AiDialectParse, OpenAiPayloads) {
  const std::pair<const char*, Frames> cases[] = {
      {"[DONE]", {frame::Done{}}},
      {"[DONE] ", {frame::Unreadable{}}},
      {"not json", {frame::Unreadable{}}},
      {"", {}},
      {R"({"choices":[{"delta":{"content":"X\ud800Y\udc00Z\ud83d\ude00\\ud800"}}]})", {frame::Text{"X�Y�Z😀\\ud800"}}},
      {R"({"choices":[{"delta":{"content":7,"reasoning_content":"r"}}]})", {frame::Reasoning{"r"}, frame::Unreadable{}}},
      {R"({"choices":[{"delta":{"reasoning_content":["r"],"content":"t"}}]})", {frame::Text{"t"}, frame::Unreadable{}}},
      {R"({"choices":[{"delta":"text"}]})", {frame::Unreadable{}}},
      {R"({"choices":["x"]})", {frame::Unreadable{}}},
      {R"({"choices":[{"delta":{"content":null}}]})", {}},
      {R"({"error":{"message":"in-band"}})", {}},
      {R"({"choices":[{"delta":{"content":"你好"}}]})", {frame::Text{"你好"}}},
      {R"({"choices":[{"delta":{"content":"","reasoning_content":""}}]})", {}},
      {R"({"choices":[{"delta":{"content":"a","reasoning_content":"r"},"finish_reason":"stop"}],"usage":{"prompt_tokens":3,"completion_tokens":4}})",
       {frame::UsageCounts{{3, 4, 0}}, frame::Finish{"stop"}, frame::Reasoning{"r"}, frame::Text{"a"}}},
      {R"({"choices":[{"delta":{},"finish_reason":""}]})", {frame::Finish{""}}},
      {R"({"choices":[{"delta":{},"finish_reason":null}]})", {}},
      {R"({"usage":null})", {}},
      {R"({"usage":{}})", {frame::UsageCounts{{0, 0, 0}}}},
      {R"({"usage":7})", {frame::UsageCounts{{0, 0, 0}}}},
      {R"({"usage":{"prompt_tokens":-1,"completion_tokens":2.0,"prompt_cache_hit_tokens":5,"prompt_tokens_details":{"cached_tokens":9}}})",
       {frame::UsageCounts{{0, 0, 5}}}},
      {R"({"usage":{"prompt_tokens":10,"completion_tokens":2,"prompt_cache_hit_tokens":-5,"prompt_tokens_details":{"cached_tokens":9}}})",
       {frame::UsageCounts{{10, 2, 9}}}},
      {R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"c","function":{"name":"f","arguments":"{"}},{"function":{"arguments":1}},"x"]}}]})",
       {frame::ToolDeltas{{{1, "c", "f", "{"}, {0, std::nullopt, std::nullopt, std::nullopt}, {0, std::nullopt, std::nullopt, std::nullopt}}}}},
      {R"({"choices":[{"delta":{"tool_calls":[]}}]})", {}},
      {R"({"choices":[{"delta":{"content":"first"}},{"delta":{"content":"second"}}]})", {frame::Text{"first"}}},
      {R"({"choices":[]})", {}},
      {R"({"choices":{"delta":{"content":"x"}}})", {frame::Unreadable{}}},
      {R"({"choices":{},"usage":{}})", {frame::UsageCounts{{0, 0, 0}}, frame::Unreadable{}}},
      {R"([1,2])", {frame::Unreadable{}}},
  };
  for (const auto& [payload, want] : cases) EXPECT_EQ(kOpenAi.parse(payload), want) << payload;
}

// A non-empty code ends the reading: the row with InvalidParameter gives one Error frame and drops
// the text beside it, while an empty code is ignored. The finish reason "null", as a string, means
// not finished. Content may be a list, whose text parts are joined: "a", an image, 7 and "b" give
// "ab" and one Unreadable.
TEST(AiDialectParse, DashScopePayloads) {
  // Source indexes may be numbers or strings and are cut to 32 bits: 4294967297 is 2^32 + 1 and
  // gives 1, and 4294967298 gives 2. What does not parse as an unsigned 64-bit integer gives 0:
  // "-3", 1.5, the empty string, and 2^64 written as a string. The entry itself is kept, with
  // empty texts.
  const std::pair<const char*, Frames> cases[] = {
      {"[DONE]", {}},
      {"", {}},
      {"{not json", {frame::Unreadable{}}},
      {R"("text")", {frame::Unreadable{}}},
      {R"({"output":"x"})", {frame::Unreadable{}}},
      {R"({"output":{"choices":{}}})", {frame::Unreadable{}}},
      {R"({"output":{"choices":[{"message":"x"}]}})", {frame::Unreadable{}}},
      {R"({"output":{"choices":[{"message":{"content":"X\ud800Y"}}]}})", {frame::Text{"X�Y"}}},
      {R"({"code":"InvalidParameter","message":"url error, please check url！","output":{"choices":[{"message":{"content":"x"}}]}})",
       {frame::Error{"InvalidParameter：url error, please check url！"}}},
      {R"({"code":"Throttling","message":5})", {frame::Error{"Throttling："}}},
      {R"({"code":"","output":{"choices":[{"message":{"content":"x"}}]}})", {frame::Text{"x"}}},
      {R"({"output":{"choices":[{"finish_reason":"null","message":{"content":"你"}}]}})", {frame::Text{"你"}}},
      {R"({"output":{"choices":[{"finish_reason":"stop","message":{"content":""}}]},"usage":{"input_tokens":5,"output_tokens":6,"prompt_tokens_details":{"cached_tokens":2}}})",
       {frame::UsageCounts{{5, 6, 2}}, frame::Finish{"stop"}}},
      {R"({"output":{"choices":[{"message":{"content":[{"text":"a"},{"image":"u"},{"text":7},{"text":"b"}]}}]}})", {frame::Text{"ab"}, frame::Unreadable{}}},
      {R"({"output":{"choices":[{"message":{"content":[{"image":"u"}]}}]}})", {}},
      {R"({"output":{"choices":[{"message":{"content":5,"reasoning_content":"r","tool_calls":[{"index":0,"id":"t","function":{"name":"n","arguments":"{}"}}]}}]}})",
       {frame::ToolDeltas{{{0, "t", "n", "{}"}}}, frame::Reasoning{"r"}, frame::Unreadable{}}},
      {R"({"output":{"search_info":{"search_results":[{"index":1,"title":"T","url":"U","site_name":"S"},{"index":"+42"},{"index":"-3","title":5},{"index":"4294967297"},{"index":"18446744073709551616"},{"index":4294967298},{"index":1.5},{"index":""},"x"]}}})",
       {frame::Sources{{{1, "T", "U", "S"}, {42, "", "", ""}, {0, "", "", ""}, {1, "", "", ""}, {0, "", "", ""}, {2, "", "", ""}, {0, "", "", ""}, {0, "", "", ""}, {0, "", "", ""}}}}},
      {R"({"output":{"search_info":{"search_results":[]}}})", {}},
      {R"({"usage":{},"output":{"search_info":{"search_results":[{"index":2}]},"choices":[{"finish_reason":"stop","message":{"content":"z"}},{"message":{"content":"no"}}]}})",
       {frame::UsageCounts{{0, 0, 0}}, frame::Sources{{{2, "", "", ""}}}, frame::Finish{"stop"}, frame::Text{"z"}}},
  };
  for (const auto& [payload, want] : cases) EXPECT_EQ(kDash.parse(payload), want) << payload;
}

TEST(AiDialectModels, ListsAndMismatchTexts) {
  // Entries without a string id are skipped one by one, and a reply of the wrong shape gives an
  // empty list instead of an exception.
  EXPECT_EQ(kOpenAi.parse_models(json::parse(R"({"data":[{"id":"a"},{"id":5},{"name":"x"},{"id":"b"}]})")),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(kOpenAi.parse_models(json::parse(R"({"data":{}})")).empty());
  EXPECT_TRUE(kOpenAi.parse_models(json::parse(R"([])")).empty());
  EXPECT_EQ(kDash.parse_models(json::parse(R"({"output":{"models":[{"model":"q1"},{"model":null},{"model":"q2"}]}})")),
            (std::vector<std::string>{"q1", "q2"}));
  // Each dialect reads only its own shape; the OpenAi form of the list yields nothing here.
  EXPECT_TRUE(kDash.parse_models(json::parse(R"({"data":[{"id":"a"}]})")).empty());

  // The raw body must hold both InvalidParameter and "url error", in this exact case. The next two
  // lines each miss one of them, and the OpenAi dialect answers false even with both present.
  EXPECT_TRUE(kDash.url_mismatch(R"({"code":"InvalidParameter","message":"url error, please check url!"})"));
  EXPECT_FALSE(kDash.url_mismatch("InvalidParameter: URL error"));
  EXPECT_FALSE(kDash.url_mismatch("url error"));
  EXPECT_FALSE(kOpenAi.url_mismatch("InvalidParameter url error"));
}

}  // namespace
}  // namespace tovra::ai
