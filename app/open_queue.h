// The open-document queue: PendingOpens, the list of document paths waiting for the page,
// with the filter that admits a path (an existing regular file named *.tov or *.tovra, any
// case) and the conversion of file URLs to paths. Needs nothing but the standard library.
// Never makes a path absolute or normalises it, and never drops a repeat.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utf8.h"

namespace tovra {

class PendingOpens {
 public:
  // Appends a batch in one lock section; an empty batch takes no lock.
  void push(std::vector<std::string> batch);
  // Takes the whole list, leaving it empty.
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// The extension of the path's last component: after its last "."; none for a component
// without a "." other than a leading one, and none for "..".
std::optional<std::string_view> path_extension(std::string_view path);

// "tov" or "tovra" in any ASCII letter case.
bool has_document_extension(std::string_view path);

// The candidates that are document files, in order: document extension, existing regular
// file (symbolic links followed), valid UTF-8 (the page receives paths as JSON text).
std::vector<std::string> tovra_paths(const std::vector<std::string>& candidates);

// A file URL as a local path: the URL needs a hierarchical path and no host other than
// "localhost"; segments are percent-decoded; invalid UTF-8 becomes U+FFFD.
std::optional<std::string> path_from_url(std::string_view url);

// Keeps the document files among the candidates; when any is left, appends them as one batch
// and then calls `notify` (which emits "tovra://open-files"). Returns whether it notified.
bool queue_and_notify(PendingOpens& pending, const std::vector<std::string>& candidates,
                      const std::function<void()>& notify);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);

}  // namespace tovra
