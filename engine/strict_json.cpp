#include "engine/strict_json.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/utf8.h"

namespace tovra {

namespace {

using json = nlohmann::json;

// Builds the value from the parser's events, like the library's own builder, and refuses a
// repeated key or too deep a nesting by stopping the parse. The containers under construction
// are kept on an explicit stack; each is the last element of its parent while it is open, so
// the pointers stay valid.
class StrictBuilder {
 public:
  StrictBuilder(json& root, const std::function<bool(const JsonPath&)>* keeps_last)
      : root_(root), keeps_last_(keeps_last) {}

  bool null() { return add(json(nullptr)); }
  bool boolean(bool value) { return add(json(value)); }
  bool number_integer(json::number_integer_t value) { return add(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return add(json(value)); }
  bool string(json::string_t& value) { return add(json(std::move(value))); }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    json& object = *stack_.back();
    if (object.contains(name) && !(keeps_last_ && *keeps_last_ && (*keeps_last_)(path_)))
      return fail("duplicate key \"" + printable_excerpt(name, 200) + "\" in one object");
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) {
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

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Places `value` where the parse stands and returns it.
  json* place(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = parent.get_ref<json::object_t&>();
    return &members.insert_or_assign(std::move(key_), std::move(value)).first->second;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json::value_t type) {
    if (stack_.size() >= kMaxJsonNesting)
      return fail("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    if (!stack_.empty()) {
      const json& parent = *stack_.back();
      path_.push_back(parent.is_array() ? JsonPathStep{true, {}, parent.size()} : JsonPathStep{false, key_, 0});
    }
    stack_.push_back(place(json(type)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (!stack_.empty()) path_.pop_back();
    return true;
  }

  json& root_;
  const std::function<bool(const JsonPath&)>* keeps_last_;
  std::vector<json*> stack_;
  JsonPath path_;  // the steps from the top value down to the innermost open container
  std::string key_;
  std::string error_;
};

bool only_white_space(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

}  // namespace

std::string printable_excerpt(std::string_view text, std::size_t max_bytes) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (out.size() >= max_bytes) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::ptrdiff_t n = utf8_sequence(text, i);
    const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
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
  const auto refuse = [&](std::string message) -> std::optional<nlohmann::json> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (only_white_space(text)) return refuse("empty input: no JSON value");

  json root;
  StrictBuilder builder(root, &keeps_last);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return refuse(printable_excerpt(e.what(), 300));
  }
  if (!ok) return refuse(builder.error().empty() ? "invalid JSON" : builder.error());
  return root;
}

}  // namespace tovra
