/*
 * Checks the way of a document path into the program: the extension and the disk decide which
 * candidates count, a batch is queued with one notification, and a take empties the queue. Turning
 * file URLs into paths is tested on its own.
 */
#include <sys/stat.h>

#include "app/open_queue.h"
#include "test_support.h"

namespace tovra {
namespace {

using testing::ScratchDir;
using testing::write_bytes;

TEST(DocumentExtension, TovAndTovraInAnyCaseOnly) {
  // A trailing slash does not hide the extension, so `dir.tov/` passes; this check goes by the
  // name alone. In `.tov` the dot starts a hidden name and leaves no extension.
  const std::pair<const char*, bool> cases[] = {
      {"a.tov", true},        {"b.TOVRA", true},     {"c.Tovra", true},    {"/x/y.tOv", true},
      {"a.tov2", false},      {"a.tovx", false},     {"a.txt", false},     {".tov", false},
      {"dir.tov/", true},     {"..", false},         {"a.tov.bak", false}, {"tov", false},
      {"a.", false},          {"", false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(has_document_extension(path), ok) << path;
}

TEST(TovraPaths, KeepsExistingDocumentFilesInOrder) {
  ScratchDir dir;
  write_bytes(dir / "a.tov", "{}");
  write_bytes(dir / "b.TOVRA", "{}");
  write_bytes(dir / "c.txt", "{}");
  mkdir((dir / "d.tov").c_str(), 0700);
  ASSERT_EQ(symlink((dir / "a.tov").c_str(), (dir / "link.tov").c_str()), 0);
  // The folder d.tov has a fitting name but is no file. The link is kept under its own path
  // instead of its target's, and the second a.tov is not merged with the first.
  const std::vector<std::string> given = {dir / "a.tov", dir / "b.TOVRA", dir / "c.txt", dir / "d.tov",
                                          dir / "missing.tov", dir / "link.tov", dir / "a.tov"};
  EXPECT_EQ(tovra_paths(given),
            (std::vector<std::string>{dir / "a.tov", dir / "b.TOVRA", dir / "link.tov", dir / "a.tov"}));
}

TEST(PathFromUrl, FollowsTheFileUrlRule) {
  // Escapes are decoded to bytes first and read as UTF-8 afterwards: `%E4%B8%AD` are the three
  // bytes of one character.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"file:///home/u/My%20Tree.tov", "/home/u/My Tree.tov"},
      {"file://localhost/a/b.tov", "/a/b.tov"},
      {"file:///a/%E4%B8%AD.tov", "/a/中.tov"},
      {"file:///a/%FF.tov", "/a/\xEF\xBF\xBD.tov"},  // invalid UTF-8 becomes U+FFFD
      {"file://server/a.tov", std::nullopt},          // another host
      {"mailto:a@b", std::nullopt},                   // no hierarchical path
      {"not a url", std::nullopt},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(path_from_url(url), path) << url;
}

TEST(PendingOpens, QueuesBatchesAndHandsThemOutOnce) {
  ScratchDir dir;
  write_bytes(dir / "a.tov", "{}");
  write_bytes(dir / "b.TOVRA", "{}");
  PendingOpens pending;
  int events = 0;
  const auto notify = [&] { ++events; };

  EXPECT_TRUE(queue_and_notify(pending, {dir / "a.tov", dir / "b.TOVRA", dir / "c.txt"}, notify));
  EXPECT_EQ(events, 1);  // one event for the whole batch
  EXPECT_FALSE(queue_and_notify(pending, {dir / "c.txt", dir / "nothing.tov"}, notify));
  EXPECT_FALSE(queue_and_notify(pending, {}, notify));
  EXPECT_EQ(events, 1);  // no matching candidate: no event at all
  EXPECT_TRUE(queue_and_notify(pending, {dir / "a.tov"}, notify));  // a repeat is queued again
  EXPECT_EQ(events, 2);

  // Two accepted batches of two and one paths give three entries; the refused batches left nothing
  // behind.
  EXPECT_EQ(pending.take(), (std::vector<std::string>{dir / "a.tov", dir / "b.TOVRA", dir / "a.tov"}));
  EXPECT_TRUE(pending.take().empty());
}

TEST(PendingOpens, ATakeSeesAWholeBatchOrNone) {
  PendingOpens pending;
  std::atomic<bool> stop{false};
  // Each push adds three paths, so a take that split a batch would show a count such as 5, which
  // three does not divide.
  std::thread writer([&] {
    while (!stop) pending.push({"1.tov", "2.tov", "3.tov"});
  });
  for (int i = 0; i < 2000; ++i) {
    const auto taken = pending.take();
    ASSERT_EQ(taken.size() % 3, 0u);
  }
  // The flag must be set before the join, since the writer loops until it sees it.
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace tovra
