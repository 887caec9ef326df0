// The stream driver: the state of one streamed response. It decodes body chunks as UTF-8
// (characters split across chunks arrive whole), cuts the text into SSE lines (at most 4 MiB
// of undelimited text), hands each data payload to the dialect and turns the frames into
// events (at most kMaxReplyBytes of text in all); usage, finish reason, sources, tool calls
// and the count of unreadable frames are held and sent by the finish sequence. Needs a
// dialect and an event sink. Never reads the network itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ai/dialect.h"
#include "app/ai/wire.h"

namespace tovra::ai {

// The most undelimited text held while waiting for a line feed (exactly this much passes).
inline constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;  // 4194304
inline constexpr const char* kLineTooLongText = "响应流异常（单行过长），已中止";

// The most answer and reasoning text one response may send (together). The text that reaches
// the limit is sent up to it, then the stream stops with kReplyTooLongText: a reply without
// end can neither fill the memory of the program nor keep the page busy without end.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{2} << 20;  // 2 MiB
inline constexpr const char* kReplyTooLongText = "回复内容过长（超过 2 MiB），已停止接收；已收到的部分保留在上方";
static_assert(kMaxReplyBytes == std::size_t{2} << 20, "kReplyTooLongText names the limit");

// Appends chunk to pending, then moves every complete UTF-8 character of pending to out;
// an invalid sequence becomes U+FFFD, an incomplete sequence at the end stays in pending.
void drain_utf8(std::string& pending, std::string_view chunk, std::string& out);

// What a chunk means for the reading loop.
namespace flow {
struct Continue {};
struct Done {};                             // the stream is complete: stop reading
struct Fail { std::string message; };       // the service reported an error inside the stream
struct Abort { std::string message; };      // the stream must stop; send `message` as an error
}  // namespace flow
using Flow = std::variant<flow::Continue, flow::Done, flow::Fail, flow::Abort>;

class Driver {
 public:
  using Sink = std::function<void(const AiEvent&)>;
  Driver(const Dialect& dialect, Sink sink) : dialect_(dialect), sink_(std::move(sink)) {}

  Flow push(std::string_view chunk);
  // The finish sequence, when the body ended: held tool calls, usage, sources, then `done`.
  // Text after the last line feed is discarded. Runs at most once per driver.
  void finish();

 private:
  void finish_sequence();
  std::optional<Flow> handle_line(std::string_view line);
  // Sends a text or reasoning piece within the reply limit; false when the limit was reached.
  template <class Event>
  bool send_text(std::string& text);

  const Dialect& dialect_;
  Sink sink_;
  std::string pending_;      // incomplete UTF-8 at the end of the last chunk
  std::string lines_;        // decoded text not yet cut into lines
  std::size_t scanned_ = 0;  // bytes of lines_ known to hold no line feed
  std::optional<Usage> usage_;
  std::optional<std::string> finish_reason_;
  std::optional<std::vector<Source>> sources_;
  ToolCallAcc tool_calls_;
  std::size_t reply_bytes_ = 0;  // text and reasoning sent so far
  std::uint64_t dropped_ = 0;    // unreadable frames
  bool finished_ = false;
};

// White space trimmed from both ends (the Unicode White_Space characters).
std::string_view trim_white_space(std::string_view text);

}  // namespace tovra::ai
