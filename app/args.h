// Reading a command's arguments: the page sends one JSON object with camelCase keys, read
// strictly (a key given twice is refused). Each reader takes one key; the first key that is
// missing, null where not optional, or of the wrong JSON type ends the request with an
// ArgumentError naming the key and the command, followed by the reader's reason. Needs the
// bridge (for channels) and the strict JSON reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge.h"

namespace tovra {

struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string_view cmd, const nlohmann::json& object) : cmd_(cmd), object_(object) {}

  // Parses the argument text strictly; throws ArgumentError when it is not one JSON object.
  static nlohmann::json parse(std::string_view cmd, std::string_view text);

  // Required: the key is present and not null.
  std::string string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint64_t unsigned_integer(std::string_view key) const;  // 60, 60.0 and 6e1 alike
  const nlohmann::json& value(std::string_view key) const;     // any JSON value
  Channel channel(std::string_view key, std::shared_ptr<PageQueue> page) const;

  // Optional: an absent key and null both mean "not given".
  std::optional<std::string> optional_string(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  const nlohmann::json* optional_value(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* given(std::string_view key) const;  // nullptr when absent or null
  std::string cmd_;
  const nlohmann::json& object_;
};

}  // namespace tovra
