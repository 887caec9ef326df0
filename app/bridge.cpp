/*
 * Carries answers, events and channel messages from any thread to a window's page through one
 * locked queue. Reply, Channel and EventEmitter wrap JSON text in a PageMessage and push it; the
 * push wakes the window, which calls clear_wake and then take_next until that returns nothing.
 * channel_bytes_ ties the two ends together: push raises it, take_next lowers it, and wait_room
 * holds a producer back until it is low enough.
 */
#include "app/bridge.h"

#include <nlohmann/json.hpp>

#include "engine/results.h"
#include "engine/utf8.h"

namespace tovra {

PageQueue::PageQueue(Wake wake) : wake_(std::move(wake)) {}

namespace {

// Replies and events count as zero, so wait_room measures channel traffic alone.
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
    // Only the newest message can be joined, so a reply, an event or another channel's message in
    // between keeps its place in the order.
    if (message.text && back && back->text && back->kind == PageMessage::Kind::Channel && back->id == message.id &&
        back->json == message.json) {
      // With a 23-byte head, the texts "ab" and "cd" bring the count to 25 and then 27, which is
      // what channel_size gives for the joined message when it is taken.
      channel_bytes_ += message.text->size();  // the head is there once
      back->text->append(*message.text);
    } else {
      channel_bytes_ += channel_size(message);
      items_.push_back(std::move(message));
    }
    // One wake covers all pushes until clear_wake. It is called after the lock is released, since
    // a wake that touched this queue would otherwise deadlock.
    if (!wake_pending_) wake = wake_pending_ = true;
  }
  if (wake && wake_) wake_();
}

bool PageQueue::wait_room(std::size_t limit, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A closed queue also counts as room, so a waiting producer goes on and its pushes are dropped.
  return taken_.wait_for(lock, timeout, [&] { return closed_ || channel_bytes_ <= limit; });
}

void PageQueue::clear_wake() {
  std::lock_guard lock(mutex_);
  wake_pending_ = false;
}

PageQueue::Next PageQueue::take_next() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::monostate{};
  // A reply leaves alone and ends a run: channel, event, reply, channel comes out as a batch of
  // two, the reply, then a batch of one. It frees no channel bytes, so nobody is notified.
  if (items_.front().kind == PageMessage::Kind::Reply) {
    PageMessage m = std::move(items_.front());
    items_.pop_front();
    return m;
  }
  std::vector<PageMessage> batch;
  while (!items_.empty() && items_.front().kind != PageMessage::Kind::Reply) {
    PageMessage m = std::move(items_.front());
    items_.pop_front();
    // Must be subtracted before the text is folded into json below: quotes, escapes and the
    // closing brace were never counted, and the unsigned total would wrap.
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
  // Releases producers blocked in wait_room, which would otherwise sleep until their timeout.
  taken_.notify_all();
}

bool PageQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// Well-formed UTF-8 goes through the engine's writer of JSON strings, which copies runs of plain
// characters whole (about twice as fast as the library on a one-megabyte document on its way to
// the page) and escapes the rest as the library does; other text goes through the library, which
// replaces the bad bytes.
std::string json_string(std::string_view text) {
  if (!is_valid_utf8(text)) return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  // Room for the two quotes and some escapes, 902 bytes for a text of 800; more escapes just make
  // the string grow.
  out.reserve(text.size() + text.size() / 8 + 2);
  append_json_string(out, text);
  return out;
}

namespace {

// The value is inserted unchecked, so it must already be complete JSON text.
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
  // The queue pointer is taken out before the push, so answered() is true from here on and the
  // destructor sends nothing more.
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
  // Held across all pushes, so concurrent events reach every window in the same order. The wakes
  // run under it too, so a wake must not call emit or attach.
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    // The last window takes the payload itself; the others a copy.
    std::string payload = i + 1 == pages_.size() ? std::move(payload_json) : payload_json;
    pages_[i]->push({PageMessage::Kind::Event, 0, std::string(event), std::move(payload), std::nullopt});
  }
}

}  // namespace tovra
