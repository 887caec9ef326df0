// Every published reference tree reads and validates clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/model_read.h"
#include "engine/validate.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

// Parses the .json files directly inside the static and galileo folders, without descending
// further, and expects validate to report nothing for each tree. A missing folder or a failed
// parse ends the test, while a validation finding is recorded and the walk continues.
TEST(ReferenceTrees, ReadAndValidateClean) {
  const fs::path root = TOVRA_REFERENCE_DIR;
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::size_t count = 0;
  for (const char* folder : {"static", "galileo"}) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << root / folder;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      if (entry.path().extension() != ".json") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      const std::optional<Tree> tree = read_tree_text(text.str(), &error);
      ASSERT_TRUE(tree) << error;
      EXPECT_FALSE(tree->gates.empty());
      EXPECT_EQ(to_json(validate(*tree)), "[]");
      ++count;
    }
  }
  // Without this floor, folders that exist but hold no trees would pass with nothing checked.
  EXPECT_GT(count, 40u);
}

}  // namespace
}  // namespace tovra
