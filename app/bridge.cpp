#include "app/bridge.h"

#include <nlohmann/json.hpp>

namespace tovra {

PageQueue::PageQueue(Wake wake) : wake_(std::move(wake)) {}

namespace {

std::size_t channel_size(const PageMessage& m) {
  return m.kind == PageMessage::Kind::Channel ? m.json.size() + (m.text ? m.text->size() : 0) : 0;
}

}  // namespace

void PageQueue::push(PageMessage message) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    PageMessage* back = items_.empty() ? nullptr : &items_.back();
    if (message.text && back && back->text && back->kind == PageMessage::Kind::Channel && back->id == message.id &&
        back->json == message.json) {
      channel_bytes_ += message.text->size();  // the head is there once
      back->text->append(*message.text);
    } else {
      channel_bytes_ += channel_size(message);
      items_.push_back(std::move(message));
    }
    if (!wake_pending_) wake = wake_pending_ = true;
  }
  if (wake && wake_) wake_();
}

bool PageQueue::wait_room(std::size_t limit, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return taken_.wait_for(lock, timeout, [&] { return closed_ || channel_bytes_ <= limit; });
}

void PageQueue::clear_wake() {
  std::lock_guard lock(mutex_);
  wake_pending_ = false;
}

PageQueue::Next PageQueue::take_next() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::monostate{};
  if (items_.front().kind == PageMessage::Kind::Reply) {
    PageMessage m = std::move(items_.front());
    items_.pop_front();
    return m;
  }
  std::vector<PageMessage> batch;
  while (!items_.empty() && items_.front().kind != PageMessage::Kind::Reply) {
    PageMessage m = std::move(items_.front());
    items_.pop_front();
    channel_bytes_ -= channel_size(m);
    if (m.text) {
      m.json += json_string(*m.text);
      m.json += '}';
      m.text.reset();
    }
    batch.push_back(std::move(m));
  }
  taken_.notify_all();
  return batch;
}

void PageQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  items_.clear();
  channel_bytes_ = 0;
  taken_.notify_all();
}

bool PageQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

namespace {

// The length of the well-formed UTF-8 sequence at `i` that starts with a byte of 0x80 or more, or
// 0 where the bytes there are not one (overlong forms, surrogates and code points past U+10FFFF
// included).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto cont = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
  const unsigned char b = at(i);
  if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    const unsigned char b1 = at(i + 1);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F)) return 0;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    const unsigned char b1 = at(i + 1);
    if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

// One pass that copies runs of plain characters whole and escapes the rest as the JSON library
// does (the short escapes, \u00XX for other control characters, UTF-8 kept as it is): a document
// of a megabyte is escaped in a few milliseconds on the page's way. Text that is not well-formed
// UTF-8 goes through the library, which replaces the bad bytes.
std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence(text, i);
      if (n == 0) return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      i += n;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text, run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
    run = ++i;
  }
  out.append(text, run, text.size() - run);
  out += '"';
  return out;
}

namespace {

std::string envelope_of(std::string_view head, std::string_view json) {
  std::string out;
  out.reserve(head.size() + json.size() + 1);
  out += head;
  out += json;
  out += kEnvelopeTail;
  return out;
}

}  // namespace

std::string ok_envelope(std::string_view value_json) { return envelope_of(kOkEnvelopeHead, value_json); }

std::string error_envelope(std::string_view error_json) {
  return envelope_of(kErrorEnvelopeHead, error_json);
}

std::string error_text_envelope(std::string_view text) { return error_envelope(json_string(text)); }

Reply::Reply(std::shared_ptr<PageQueue> page, std::uint64_t ticket)
    : page_(std::move(page)), ticket_(ticket) {}

Reply::Reply(Reply&& other) noexcept : page_(std::move(other.page_)), ticket_(other.ticket_) {
  other.page_ = nullptr;
}

Reply::~Reply() {
  if (page_) send(error_text_envelope("the command ended without an answer"));
}

void Reply::send(std::string envelope) {
  if (!page_) return;  // answered already: a second answer is never sent
  std::shared_ptr<PageQueue> page = std::move(page_);
  page_ = nullptr;
  page->push({PageMessage::Kind::Reply, ticket_, {}, std::move(envelope), std::nullopt});
}

void Reply::ok(std::string_view value_json) { send(ok_envelope(value_json)); }
void Reply::error_json(std::string_view error_json) { send(error_envelope(error_json)); }
void Reply::error_text(std::string_view text) { send(error_text_envelope(text)); }

void Channel::send(std::string json) const {
  page_->push({PageMessage::Kind::Channel, id_, {}, std::move(json), std::nullopt});
}

void Channel::send_text(std::string head, std::string text) const {
  page_->push({PageMessage::Kind::Channel, id_, {}, std::move(head), std::move(text)});
}

void EventEmitter::attach(std::shared_ptr<PageQueue> page) {
  std::lock_guard lock(mutex_);
  pages_.push_back(std::move(page));
}

void EventEmitter::emit(std::string_view event, std::string payload_json) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // The last window takes the payload itself; the others a copy.
    std::string payload = i + 1 == pages_.size() ? std::move(payload_json) : payload_json;
    pages_[i]->push({PageMessage::Kind::Event, 0, std::string(event), std::move(payload), std::nullopt});
  }
}

}  // namespace tovra
