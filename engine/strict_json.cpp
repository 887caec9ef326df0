/*
 * Turns one JSON text into either a tree value or a flat tape document, by feeding the library's
 * parser events to one of two builders. Both go through run_strict_parse, where a callback that
 * returns false stops the parse and leaves its message in the shared base class. The tree builder
 * fills its root through a stack of open containers. The tape builder appends words in document
 * order and patches each container's header when it closes, and the Node methods later read that
 * layout by position. Writer and readers therefore depend on the same word offsets and must change
 * together.
 */
#include "engine/strict_json.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/utf8.h"

namespace tovra {

namespace {

using json = nlohmann::json;

// Also true for empty text, so blank input gets its own message instead of the parser's syntax
// error.
bool only_white_space(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// What both builders below share: the refusals of the parser's own errors and their messages.
class StrictEvents {
 public:
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) {
    // Id 406 is the library's number overflow error. The token is cut to 80 bytes, since a literal
    // may run to any number of digits.
    if (ex.id == 406) {
      error_ = "number too large for a double at byte " + std::to_string(position) + ": " +
               printable_excerpt(last_token, 80);
      return false;
    }
    // The library's text starts with its own tag in brackets; the rest says what and where.
    std::string_view what = ex.what();
    if (const std::size_t close = what.find("] "); what.starts_with("[json.exception.") &&
                                                   close != std::string_view::npos)
      what.remove_prefix(close + 2);
    error_ = printable_excerpt(what, 300);
    return false;
  }

  const std::string& error() const { return error_; }

 protected:
  // Returns false so that a callback can return the call directly; false is what tells the parser
  // to stop.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool too_deep() {
    return fail("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  bool duplicate_key(const std::string& name) {
    return fail("duplicate key \"" + printable_excerpt(name, 200) + "\" in one object");
  }

 private:
  std::string error_;
};

// Runs the strict parse of `text` with `builder`; an empty result on success, else the message.
template <class Builder>
std::optional<std::string> run_strict_parse(std::string_view text, Builder& builder) {
  if (only_white_space(text)) return std::string("empty input: no JSON value");
  bool ok = false;
  try {
    // Strict mode makes text after the value an error. The result is false both for the parser's
    // own errors and when a builder callback refused.
    ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the input, so it goes on to the caller instead of
    // becoming a refusal message.
    throw;
  } catch (const std::exception& e) {
    return printable_excerpt(e.what(), 300);
  }
  if (!ok) return builder.error().empty() ? std::string("invalid JSON") : builder.error();
  return std::nullopt;
}

// Builds the value from the parser's events, like the library's own builder, and refuses a
// repeated key or too deep a nesting by stopping the parse. The containers under construction
// are kept on an explicit stack; each is the last element of its parent while it is open, so
// the pointers stay valid.
class StrictBuilder : public StrictEvents {
 public:
  // Holds a reference and a pointer to the caller's objects, so both must outlive the parse.
  StrictBuilder(json& root, const std::function<bool(const JsonPath&)>* keeps_last)
      : root_(root), keeps_last_(keeps_last) {}

  bool null() { return add(json(nullptr)); }
  bool boolean(bool value) { return add(json(value)); }
  bool number_integer(json::number_integer_t value) { return add(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return add(json(value)); }
  bool string(json::string_t& value) { return add(json(std::move(value))); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Here `path_` leads to the object that owns the key: in {"a":{"x":1,"x":2}} the second x is
  // checked with the path [a]. The predicate runs only for a repeated key, and an empty function
  // is tested first because calling one would throw.
  bool key(json::string_t& name) {
    json& object = *stack_.back();
    if (object.contains(name) && !(keeps_last_ && *keeps_last_ && (*keeps_last_)(path_)))
      return duplicate_key(name);
    key_ = std::move(name);
    return true;
  }

 private:
  // Places `value` where the parse stands and returns it.
  json* place(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<json::array_t&>();
      // This may move the earlier elements, but those are closed by now and no pointer on the
      // stack refers to them.
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = parent.get_ref<json::object_t&>();
    // An accepted repeat replaces the old value outright; a repeated container starts empty and is
    // not merged with the earlier one.
    return &members.insert_or_assign(std::move(key_), std::move(value)).first->second;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json::value_t type) {
    // Tested before the push, so exactly kMaxJsonNesting containers may be open and the next one
    // is refused.
    if (stack_.size() >= kMaxJsonNesting)
      return too_deep();
    if (!stack_.empty()) {
      const json& parent = *stack_.back();
      // The step must be taken before place() runs: that call moves `key_` away and grows the
      // parent. The parent's size now is the new element's index, 1 for the inner array of [5,[]].
      path_.push_back(parent.is_array() ? JsonPathStep{true, {}, parent.size()} : JsonPathStep{false, key_, 0});
    }
    stack_.push_back(place(json(type)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    // The top container has no step, so the path is one shorter than the stack and there is
    // nothing to pop when the top one closes.
    if (!stack_.empty()) path_.pop_back();
    return true;
  }

  json& root_;
  const std::function<bool(const JsonPath&)>* keeps_last_;
  std::vector<json*> stack_;
  JsonPath path_;  // the steps from the top value down to the innermost open container
  std::string key_;
};

}  // namespace

std::string printable_excerpt(std::string_view text, std::size_t max_bytes) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Tested before each character, so an escape is never split and the result can pass the limit:
    // with a limit of 4 and 3 bytes written, a newline still adds its six. Text that ends just at
    // the limit gets no dots.
    if (out.size() >= max_bytes) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::ptrdiff_t n = utf8_sequence(text, i);
    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Only the one byte is escaped and decoding resumes at the next, so 0xFF gives \xff and valid
    // characters after it survive.
    if (len == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      i += 1;
    } else if (len == 1 && (c < 0x20 || c == 0x7F)) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      i += 1;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::optional<nlohmann::json> parse_strict_json(std::string_view text, std::string* error) {
  return parse_strict_json(text, error, nullptr);
}

std::optional<nlohmann::json> parse_strict_json(std::string_view text, std::string* error,
                                                const std::function<bool(const JsonPath&)>& keeps_last) {
  json root;
  StrictBuilder builder(root, &keeps_last);
  // `*error` is written only on refusal; after success it keeps whatever it held.
  if (std::optional<std::string> refused = run_strict_parse(text, builder)) {
    if (error) *error = std::move(*refused);
    return std::nullopt;
  }
  return root;
}

// ---- compact document ------------------------------------------------------------------
// A tape word is a 4-bit tag and a 60-bit payload. A container takes a word whose payload is
// the tape position just past its content, then its count; an object a third word, the start
// of its key order in members_. An object's content is its members as key word, value.

namespace {

enum Tag : std::uint64_t {
  kNull, kFalse, kTrue, kSmallInt, kWideInt, kWideUint, kFloat, kString, kKey, kArray, kObject
};
constexpr int kTagBits = 4;
constexpr std::int64_t kSmallLimit = std::int64_t{1} << 58;  // |value| below fits the payload

// The shift drops the payload's top four bits. For a small negative number these are copies of the
// sign, so nothing is lost: -1 becomes 0xFFFFFFFFFFFFFFF3, with tag 3 in the low digit.
constexpr std::uint64_t make_word(Tag tag, std::uint64_t payload) {
  return (payload << kTagBits) | tag;
}
constexpr Tag tag_of(std::uint64_t word) { return static_cast<Tag>(word & 0xF); }
constexpr std::uint64_t payload_of(std::uint64_t word) { return word >> kTagBits; }

}  // namespace

// Writes the tape in one pass. The text [7,"a"] gives four words: the array word with payload 4,
// the count 2, the small integer 7, and the string word with its offset in the arena.
class JsonDocBuilder : public StrictEvents {
 public:
  explicit JsonDocBuilder(JsonDoc& doc) : doc_(doc) {}

  bool null() { return add(make_word(kNull, 0)); }
  bool boolean(bool value) { return add(make_word(value ? kTrue : kFalse, 0)); }
  bool number_integer(json::number_integer_t value) {
    // A non-negative value of this kind ("-0") keeps its kind through the wide form.
    if (value > -kSmallLimit && value < 0)
      return add(make_word(kSmallInt, static_cast<std::uint64_t>(value)));
    return add(wide(kWideInt, static_cast<std::uint64_t>(value)));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (value < static_cast<std::uint64_t>(kSmallLimit)) return add(make_word(kSmallInt, value));
    return add(wide(kWideUint, value));
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return add(wide(kFloat, std::bit_cast<std::uint64_t>(value)));
  }
  bool string(json::string_t& value) { return add(make_word(kString, store(value))); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }

  // Members are counted here and array elements in add(), so each container's count has one
  // source.
  bool key(json::string_t& name) {
    Open& object = open_.back();
    if (!object.keys.insert(name).second) return duplicate_key(name);
    ++object.count;
    key_positions_.push_back(doc_.tape_.size());
    doc_.tape_.push_back(make_word(kKey, store(name)));
    return true;
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

 private:
  struct Open {
    // A position and not a pointer, because the tape reallocates as it grows.
    std::size_t pos;
    bool object;
    std::uint64_t count = 0;
    std::size_t first_key = 0;  // in key_positions_
    std::unordered_set<std::string> keys;
  };

  std::uint64_t wide(Tag tag, std::uint64_t bits) {
    doc_.wide_.push_back(bits);
    return make_word(tag, doc_.wide_.size() - 1);
  }

  // The length prefix lets a string hold zero bytes. Storing "ab" in an empty arena takes bytes 0
  // to 9, and the next string starts at 10.
  std::uint64_t store(const std::string& text) {
    const std::uint64_t offset = doc_.chars_.size();
    const std::uint64_t length = text.size();
    char prefix[sizeof length];
    std::memcpy(prefix, &length, sizeof length);
    doc_.chars_.insert(doc_.chars_.end(), prefix, prefix + sizeof length);
    doc_.chars_.insert(doc_.chars_.end(), text.begin(), text.end());
    return offset;
  }

  bool add(std::uint64_t word) {
    if (!open_.empty() && !open_.back().object) ++open_.back().count;
    doc_.tape_.push_back(word);
    return true;
  }

  bool open(bool object) {
    if (open_.size() >= kMaxJsonNesting) return too_deep();
    const std::size_t pos = doc_.tape_.size();
    // Must come before the push onto `open_`, so that a nested container counts as an element of
    // its parent array and not of itself. The zeros are placeholders that close() fills in.
    add(make_word(object ? kObject : kArray, 0));
    doc_.tape_.push_back(0);
    if (object) doc_.tape_.push_back(0);
    open_.push_back(Open{pos, object, 0, key_positions_.size(), {}});
    return true;
  }

  bool close() {
    Open& done = open_.back();
    auto& tape = doc_.tape_;
    // The content is complete now, so the tape's size is the position just past it, which next()
    // uses to skip the whole container.
    tape[done.pos] = make_word(done.object ? kObject : kArray, tape.size());
    tape[done.pos + 1] = done.count;
    if (done.object) {
      // Inner objects have already removed their keys, so everything from `first_key` on belongs
      // to this object.
      const auto first = key_positions_.begin() + static_cast<std::ptrdiff_t>(done.first_key);
      std::sort(first, key_positions_.end(), [&](std::uint64_t a, std::uint64_t b) {
        return JsonDoc::Node(&doc_, a).str() < JsonDoc::Node(&doc_, b).str();
      });
      // For {"b":1,"a":2} at the start of the tape, the keys sit at 3 and 5, and `members_`
      // receives 5, 3. An empty object adds nothing and has count 0.
      tape[done.pos + 2] = doc_.members_.size();
      doc_.members_.insert(doc_.members_.end(), first, key_positions_.end());
      key_positions_.erase(first, key_positions_.end());
    }
    open_.pop_back();
    return true;
  }

  JsonDoc& doc_;
  std::vector<Open> open_;
  std::vector<std::uint64_t> key_positions_;  // keys of the open objects, innermost last
};

// A node keeps the address of this document object, so nodes taken before the document is moved do
// not follow it.
const JsonDoc::Node JsonDoc::root() const { return Node(this, 0); }

json::value_t JsonDoc::Node::type() const {
  switch (tag_of(word())) {
    case kNull: return json::value_t::null;
    case kFalse:
    case kTrue: return json::value_t::boolean;
    case kSmallInt:
      // The payload's sign bit is also the word's top bit, so no shift is needed to test it.
      return static_cast<std::int64_t>(word()) < 0 ? json::value_t::number_integer
                                                   : json::value_t::number_unsigned;
    case kWideInt: return json::value_t::number_integer;
    case kWideUint: return json::value_t::number_unsigned;
    case kFloat: return json::value_t::number_float;
    case kString:
    case kKey: return json::value_t::string;
    case kArray: return json::value_t::array;
    case kObject: return json::value_t::object;
  }
  return json::value_t::discarded;
}

json JsonDoc::Node::scalar() const {
  const std::uint64_t w = word();
  switch (tag_of(w)) {
    case kNull: return json(nullptr);
    case kFalse: return json(false);
    case kTrue: return json(true);
    case kSmallInt: {
      // The signed shift brings the sign back: 0xFFFFFFFFFFFFFFF3 gives -1.
      const std::int64_t value = static_cast<std::int64_t>(w) >> kTagBits;
      if (value < 0) return json(value);
      return json(static_cast<std::uint64_t>(value));
    }
    case kWideInt: return json(static_cast<std::int64_t>(doc_->wide_[payload_of(w)]));
    case kWideUint: return json(doc_->wide_[payload_of(w)]);
    case kFloat: return json(std::bit_cast<double>(doc_->wide_[payload_of(w)]));
    case kString:
    case kKey: return json(std::string(str()));
    default: return json();
  }
}

std::string_view JsonDoc::Node::chars_at(std::uint64_t offset) const {
  std::uint64_t length = 0;
  // Copied bytewise because strings are packed without padding and the length may sit at an
  // unaligned offset.
  std::memcpy(&length, doc_->chars_.data() + offset, sizeof length);
  return {doc_->chars_.data() + offset + sizeof length, static_cast<std::size_t>(length)};
}

std::string_view JsonDoc::Node::str() const { return chars_at(payload_of(word())); }

// Meant for containers only: on a scalar the next word belongs to something else, and nothing here
// checks.
std::size_t JsonDoc::Node::size() const {
  return static_cast<std::size_t>(doc_->tape_[pos_ + 1]);
}

// Skips the two header words of an array; an object has three. For an empty array this is already
// past its content, so look at size() first.
JsonDoc::Node JsonDoc::Node::first_item() const { return Node(doc_, pos_ + 2); }

// Gives no sign of the end: after the last element it yields the position past the container, so
// callers must count with size().
JsonDoc::Node JsonDoc::Node::next() const {
  const std::uint64_t w = word();
  const Tag tag = tag_of(w);
  if (tag == kArray || tag == kObject) return Node(doc_, static_cast<std::size_t>(payload_of(w)));
  return Node(doc_, pos_ + 1);
}

// Each step skips a nested container in one jump, but the cost still grows with `i`; use
// first_item() and next() to visit a whole array.
JsonDoc::Node JsonDoc::Node::item(std::size_t i) const {
  Node at = first_item();
  for (; i > 0; --i) at = at.next();
  return at;
}

std::size_t JsonDoc::Node::member_pos(std::size_t i) const {
  return static_cast<std::size_t>(doc_->members_[static_cast<std::size_t>(doc_->tape_[pos_ + 2]) + i]);
}

std::string_view JsonDoc::Node::member_key(std::size_t i) const {
  return Node(doc_, member_pos(i)).str();
}

JsonDoc::Node JsonDoc::Node::member_value(std::size_t i) const {
  // The value's word directly follows its key's word on the tape.
  return Node(doc_, member_pos(i) + 1);
}

// Binary search over the half-open range from `low` to `high`, relying on close() having sorted
// the keys with the same comparison. Among a, b, c, looking for c tries index 1, moves `low` to 2
// and matches; looking for d ends with both bounds at 3 and an empty result.
std::optional<JsonDoc::Node> JsonDoc::Node::find(std::string_view key) const {
  std::size_t low = 0;
  std::size_t high = size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const std::string_view at = member_key(mid);
    if (at == key) return member_value(mid);
    if (at < key) low = mid + 1;
    else high = mid;
  }
  return std::nullopt;
}

std::optional<JsonDoc> parse_strict_doc(std::string_view text, std::string* error) {
  JsonDoc doc;
  JsonDocBuilder builder(doc);
  // A refusal can leave containers with unfilled headers, so the partial document is dropped and
  // never returned.
  if (std::optional<std::string> refused = run_strict_parse(text, builder)) {
    if (error) *error = std::move(*refused);
    return std::nullopt;
  }
  return doc;
}

}  // namespace tovra
