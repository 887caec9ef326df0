/*
 * Turns the bytes of a streamed answer into events for the sink. push repairs the UTF-8, cuts
 * whole lines and gives them to handle_line, which has the dialect parse each data line. Text and
 * reasoning go out at once, while tool calls, usage, sources and the finish reason are kept for
 * finish_sequence. Between calls pending_ holds a cut character and lines_ an unfinished line, so
 * chunks may split anywhere. finished_ lets the closing events out only once, whether a Done frame
 * or finish asks for them.
 */
#include "app/ai/driver.h"

#include <cstdint>

#include "engine/utf8.h"

namespace tovra::ai {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the white-space character at the start (forward) or end (backward) of text, or 0.
std::size_t white_space_at(std::string_view text, bool at_end) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  if (text.empty()) return 0;
  const char c = at_end ? text.back() : text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view w : kMultiByte)
    if (at_end ? text.ends_with(w) : text.starts_with(w)) return w.size();
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

void drain_utf8(std::string& pending, std::string_view chunk, std::string& out) {
  pending.append(chunk);
  // This view points into pending, so pending must not change until the last copy from it is made.
  const std::string_view text = pending;
  std::size_t i = 0;
  std::size_t run = 0;  // start of the valid run not yet copied
  while (i < text.size()) {
    const Utf8Sequence q = utf8_examine(text, i);
    if (q.kind == Utf8Kind::Valid) {
      i += q.length;
      continue;
    }
    out.append(text.substr(run, i - run));
    // The bytes from i on wait for the next chunk: E4 B8 now and AD next make one character
    // instead of replacement marks.
    if (q.kind == Utf8Kind::Incomplete) {
      pending.erase(0, i);
      return;
    }
    out.append(kReplacement);
    i += q.length;
    run = i;
  }
  out.append(text.substr(run));
  pending.clear();
}

Flow Driver::push(std::string_view chunk) {
  drain_utf8(pending_, chunk, lines_);
  if (lines_.size() > kMaxLineBytes) return flow::Abort{kLineTooLongText};
  std::size_t start = 0;
  std::optional<Flow> result;
  for (;;) {
    // The first scanned_ bytes are known to hold no line end, so a long line that arrives in many
    // pieces is not searched from its start each time.
    const std::size_t nl = lines_.find('\n', std::max(start, scanned_));
    if (nl == std::string::npos) break;
    const std::string_view line = std::string_view(lines_).substr(start, nl + 1 - start);
    start = nl + 1;
    result = handle_line(trim_white_space(line));
    if (result) break;
  }
  // Handled lines are removed together after the loop, since erasing inside it would shift the
  // text under start.
  lines_.erase(0, start);
  // After an early stop the remaining text may still hold line ends not looked at, so nothing of
  // it counts as scanned.
  scanned_ = result ? 0 : lines_.size();
  return result ? std::move(*result) : Flow{flow::Continue{}};
}

std::optional<Flow> Driver::handle_line(std::string_view line) {
  // Only data lines count: "event:", "id:", comments and blank lines are skipped.
  if (line.size() < 5 || !line.starts_with("data:")) return std::nullopt;
  // Data after the end is not even parsed, so no event can follow the closing ones.
  if (finished_) return flow::Done{};
  const std::string_view payload = trim_white_space(line.substr(5));
  for (Frame& f : dialect_.parse(payload)) {
    if (auto* t = std::get_if<frame::Text>(&f)) {
      if (!send_text<event::Delta>(t->text)) return flow::Abort{kReplyTooLongText};
    } else if (auto* r = std::get_if<frame::Reasoning>(&f)) {
      if (!send_text<event::Reasoning>(r->text)) return flow::Abort{kReplyTooLongText};
    } else if (std::holds_alternative<frame::Unreadable>(f)) {
      ++dropped_;
    } else if (auto* d = std::get_if<frame::ToolDeltas>(&f)) {
      tool_calls_.push(d->deltas);
    } else if (auto* u = std::get_if<frame::UsageCounts>(&f)) {
      // The latest counts replace earlier ones and are not added up. The finish reason and the
      // sources are replaced in the same way.
      usage_ = u->usage;
    } else if (auto* fin = std::get_if<frame::Finish>(&f)) {
      finish_reason_ = std::move(fin->reason);
    } else if (auto* s = std::get_if<frame::Sources>(&f)) {
      sources_ = std::move(s->sources);
    } else if (std::holds_alternative<frame::Done>(f)) {
      // Frames after Done in the same payload are dropped.
      finish_sequence();
      return flow::Done{};
    } else if (auto* e = std::get_if<frame::Error>(&f)) {
      // The closing events are not sent on this path.
      return flow::Fail{std::move(e->message)};
    }
  }
  return std::nullopt;
}

template <class Event>
bool Driver::send_text(std::string& text) {
  // Answer text and reasoning share this one budget. reply_bytes_ never goes above the limit, so
  // the subtraction cannot wrap.
  const std::size_t room = kMaxReplyBytes - reply_bytes_;
  if (text.size() <= room) {
    // Counted before the move, which may leave text empty.
    reply_bytes_ += text.size();
    sink_(Event{std::move(text)});
    return true;
  }
  // Cut before the character that crosses the limit (continuation bytes are 10xxxxxx).
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // With room 10 and three-byte characters, byte 10 is inside the fourth one, so the cut moves
  // back to 9 and three whole characters are sent. A cut of 0 sends nothing.
  if (cut > 0) sink_(Event{text.substr(0, cut)});
  reply_bytes_ = kMaxReplyBytes;
  return false;
}

void Driver::finish() { finish_sequence(); }

void Driver::finish_sequence() {
  // A stream may end with a Done frame and still have finish called on it, and the second call
  // must do nothing.
  if (finished_) return;
  finished_ = true;
  if (!tool_calls_.empty()) sink_(event::ToolCalls{tool_calls_.finish()});
  if (usage_) sink_(event::UsageCounts{*usage_});
  if (sources_ && !sources_->empty()) sink_(event::Sources{std::move(*sources_)});
  // Comes last, because it closes the answer and carries the final count of unreadable payloads.
  sink_(event::Done{std::move(finish_reason_), dropped_});
}

}  // namespace tovra::ai
