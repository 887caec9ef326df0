// libFuzzer target: any bytes through the strict JSON reader, the Tree reader and validation.
// Each stage must answer (a value or a one-line message) without crashing or hanging.
// Build and run (clang):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTOVRA_FUZZ=ON -DTOVRA_BUILD_APP=OFF
//   cmake --build build-fuzz
//   mkdir -p /tmp/fuzz-corpus && cp engine/fuzz/corpus/* /tmp/fuzz-corpus/
//   build-fuzz/bin/fuzz_tree_reader -dict=engine/fuzz/tree.dict -max_len=8192 \
//       -max_total_time=120 /tmp/fuzz-corpus
// The fuzz build also builds the unit tests with the address and undefined-behaviour checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/model_read.h"
#include "engine/strict_json.h"
#include "engine/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<nlohmann::json> value = tovra::parse_strict_json(text, &error);
  if (!value) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // The compact form refuses exactly what the tree form refuses, and reads to the same answer.
  const std::optional<tovra::JsonDoc> doc = tovra::parse_strict_doc(text, &error);
  if (!doc) std::abort();
  const std::optional<tovra::Tree> tree = tovra::read_tree(*doc, &error);
  std::string value_error;
  if (tree.has_value() != tovra::read_tree(*value, &value_error).has_value() ||
      (!tree && value_error != error))
    std::abort();
  if (!tree) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const std::string answer = tovra::to_json(tovra::validate(*tree));
  if (answer.empty() || answer.front() != '[') std::abort();
  return 0;
}
