/*
 * Pins down the glob pattern built from a file extension and the exact spelling that marks a name
 * as a shell operation.
 */
#include "app/dialogs.h"
#include "test_support.h"

namespace tovra {
namespace {

TEST(DialogFilters, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(extension_pattern("tov"), "*.[tT][oO][vV]");
  EXPECT_EQ(extension_pattern("TOVRA"), "*.[tT][oO][vV][rR][aA]");
  EXPECT_EQ(extension_pattern("7z"), "*.7[zZ]");
  EXPECT_EQ(extension_pattern("a*b?"), "*.[aA][*][bB][?]");  // glob characters are literal
}

TEST(ShellOperations, AreNamedApartFromTheCommandTable) {
  for (const char* name : {"shell:dialog_open", "shell:dialog_save", "shell:dialog_message", "shell:app_version"})
    EXPECT_TRUE(is_shell_operation(name)) << name;
  // The last name differs from a real one only by its trailing space, so a comparison by prefix
  // would fail here.
  for (const char* name : {"dialog_open", "shell:dialog", "read_file", "shell:app_version "})
    EXPECT_FALSE(is_shell_operation(name)) << name;
}

}  // namespace
}  // namespace tovra
