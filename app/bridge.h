// The native end of the page bridge, without GTK: the one ordered queue per window through
// which replies, events and channel messages reach the page (text messages join while they
// wait; producers may wait for room), the Reply that answers a request
// exactly once, the per-call Channel and the emitter of events to every window. Needs the standard library and the engine's JSON string writer. Never talks
// to the web view itself: the window drains the queue on the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovra {

struct PageMessage {
  enum class Kind : std::uint8_t { Reply, Event, Channel };
  Kind kind = Kind::Event;
  std::uint64_t id = 0;  // reply ticket, or channel id
  std::string event;     // event name (Kind::Event)
  std::string json;      // reply envelope, event payload or channel message, as JSON text
  // A channel message with one growing text field: `json` is the object up to the field's value
  // (`{"kind":"delta","text":`), `text` the value. Such messages of one channel with the same
  // head, pushed one after the other, join into one while they wait; the queue writes the
  // whole JSON when the message leaves it.
  std::optional<std::string> text;
};

// One window's FIFO. push() may be called from any thread; the window takes from it on the
// main thread. Messages leave in the order pushed, so a call's channel messages (pushed before
// its reply) reach the page first.
class PageQueue {
 public:
  using Wake = std::function<void()>;  // asks the main thread to drain; called without the lock
  explicit PageQueue(Wake wake);

  void push(PageMessage message);

  // Waits until the channel messages waiting in the queue hold at most `limit` bytes, the
  // window is gone, or `timeout` passed; true unless it timed out. A producer that calls it
  // before each push can never run ahead of the page by more than about `limit`.
  bool wait_room(std::size_t limit, std::chrono::milliseconds timeout);

  // The next unit of delivery: nothing, one reply, or the longest run of events and channel
  // messages at the front (delivered to the page in one call).
  using Next = std::variant<std::monostate, PageMessage, std::vector<PageMessage>>;
  Next take_next();

  // Called by the drain on the main thread before it takes, so that later pushes wake it again.
  void clear_wake();

  // The window is gone: drop what is queued and everything pushed later.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  std::deque<PageMessage> items_;
  std::size_t channel_bytes_ = 0;  // size of the channel messages in items_
  bool closed_ = false;
  bool wake_pending_ = false;
  Wake wake_;
};

// The envelope that every reply is: {"ok":true,"value":V} or {"ok":false,"error":E}.
inline constexpr std::string_view kOkEnvelopeHead = "{\"ok\":true,\"value\":";
inline constexpr std::string_view kErrorEnvelopeHead = "{\"ok\":false,\"error\":";
inline constexpr char kEnvelopeTail = '}';
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view error_json);
std::string error_text_envelope(std::string_view text);
// A text as a JSON string (invalid UTF-8 replaced by U+FFFD).
std::string json_string(std::string_view text);

// Answers one request exactly once. Movable, not copyable. Destroying an unanswered Reply
// answers it with an error, so no path leaves the page waiting.
class Reply {
 public:
  Reply(std::shared_ptr<PageQueue> page, std::uint64_t ticket);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  ~Reply();

  void ok(std::string_view value_json);
  void error_json(std::string_view error_json);  // e.g. the ValidationError array
  void error_text(std::string_view text);
  // An envelope the caller wrote itself (a head above, the value, the tail), so a long answer
  // is written straight into it instead of being copied there.
  void envelope(std::string envelope) { send(std::move(envelope)); }
  bool answered() const { return page_ == nullptr; }

 private:
  void send(std::string envelope);
  std::shared_ptr<PageQueue> page_;
  std::uint64_t ticket_;
};

// A per-call ordered message channel created by the page and passed as a command argument.
class Channel {
 public:
  Channel(std::shared_ptr<PageQueue> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}
  void send(std::string json) const;
  // A message of one text field that joins the previous one while both wait (see PageMessage).
  void send_text(std::string head, std::string text) const;
  // PageQueue::wait_room of the window's queue.
  bool wait_room(std::size_t limit, std::chrono::milliseconds timeout) const { return page_->wait_room(limit, timeout); }
  std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<PageQueue> page_;
  std::uint64_t id_;
};

// Sends named events to every window's queue. emit() may be called from any thread; an event
// pushed by a thread lands after everything that thread pushed before it, so a command's
// events precede its reply. A closed window's queue drops what it is given.
class EventEmitter {
 public:
  void attach(std::shared_ptr<PageQueue> page);  // a new window
  void emit(std::string_view event, std::string payload_json) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PageQueue>> pages_;
};

}  // namespace tovra
