/*
 * Checks the folders the platform layer reports under changed environment variables, and the
 * rights of its own temporary folder. EnvVar changes the whole process, so these tests must not
 * share it with threads that read the environment.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/platform/platform.h"
#include "test_support.h"

namespace tovra {
namespace {

// Sets an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PlatformFolders, FollowTheEnvironmentFirst) {
  {
    EnvVar home("HOME", "/home/someone");
    EnvVar config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::home_dir(), "/home/someone");
    EXPECT_EQ(platform::config_dir(), "/home/someone/.config");
  }
  {
    EnvVar config("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(platform::config_dir(), "/elsewhere/config");
  }
  {
    EnvVar tmp("TMPDIR", "/scratch");
    EXPECT_EQ(platform::temp_dir(), "/scratch");
  }
}

TEST(PlatformFolders, OurTemporaryFolderIsClosedToOthers) {
  EnvVar tmp("TMPDIR", nullptr);
  const std::string dir = "/tmp/Tovra-" + std::to_string(getuid());
  const auto got = platform::temp_dir();
  ASSERT_EQ(got, dir);
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder that others may enter is not taken.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(platform::temp_dir(), std::nullopt);
  // The folder outlives the test, and left at 0755 it would be refused on the next run.
  chmod(dir.c_str(), 0700);
}

}  // namespace
}  // namespace tovra
