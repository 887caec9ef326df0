// Test fixtures: trees read from JSON text or from the reference folder, failing the test (not
// the process) when a text does not read.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/model.h"
#include "engine/model_read.h"

namespace tovra::test {

inline Tree tree_of(const std::string& json) {
  std::string error;
  auto tree = read_tree_text(json, &error);
  if (!tree) ADD_FAILURE() << error << "\n" << json;
  return tree.value_or(Tree{});
}

// A tree of the reference folder, by its path relative to it (e.g. "galileo/dft_and.json").
inline Tree reference_tree(const std::string& file) {
  const std::string path = std::string(TOVRA_REFERENCE_DIR) + "/" + file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open the reference tree " << path;
    return Tree{};
  }
  std::stringstream text;
  text << in.rdbuf();
  return tree_of(text.str());
}

}  // namespace tovra::test
