/*
 * Turns the paths and URLs given to the program into a batch of document files and holds it until
 * it is collected. URLs become paths in path_from_url(); candidates then pass the checks in
 * tovra_paths(), push() appends the survivors under the mutex, and a callback announces them.
 * take() empties the list under the same mutex, so a queued entry is handed out once.
 */
#include "app/open_queue.h"

#include <sys/stat.h>

#include "app/assets.h"

namespace tovra {

void PendingOpens::push(std::vector<std::string> batch) {
  if (batch.empty()) return;
  std::lock_guard lock(mutex_);
  for (std::string& p : batch) paths_.push_back(std::move(p));
}

std::vector<std::string> PendingOpens::take() {
  std::lock_guard lock(mutex_);
  // Swapping with a fresh vector keeps the lock short however long the list is; a second take()
  // straight after returns an empty vector.
  std::vector<std::string> out;
  out.swap(paths_);
  return out;
}

// The result is a view into the argument's characters and must not outlive them. "a.tar.tov/"
// gives "tov", "a." gives an empty extension, ".tov" gives none.
std::optional<std::string_view> path_extension(std::string_view path) {
  // Trailing separators do not make an empty last component.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::ptrdiff_t n = utf8_sequence(text, i);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte lets the scan pick up again at the next valid sequence: "a", 0xFF,
      // "b" becomes "a", U+FFFD, "b", three bytes growing to five.
      i += 1;
    } else {
      out.append(text.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    }
  }
  return out;
}

bool has_document_extension(std::string_view path) {
  const auto ext = path_extension(path);
  return ext && (iequals_ascii(*ext, "tov") || iequals_ascii(*ext, "tovra"));
}

std::vector<std::string> tovra_paths(const std::vector<std::string>& candidates) {
  std::vector<std::string> kept;
  // The text checks come first, so the file system is asked only about names that could be
  // admitted.
  for (const std::string& c : candidates)
    if (has_document_extension(c) && is_valid_utf8(c) && is_regular_file(c)) kept.push_back(c);
  return kept;
}

std::optional<std::string> path_from_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;  // no hierarchical path
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash == std::string_view::npos ? rest.size() : slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  // Query and fragment are not part of the path.
  const auto end = path.find_first_of("?#");
  if (end != std::string_view::npos) path = path.substr(0, end);
  return make_valid_utf8(percent_decode(path));
}

bool queue_and_notify(PendingOpens& pending, const std::vector<std::string>& candidates,
                      const std::function<void()>& notify) {
  std::vector<std::string> batch = tovra_paths(candidates);
  if (batch.empty()) return false;
  pending.push(std::move(batch));
  // push() has released the lock by now, so the callback may itself call take() and finds the
  // batch there.
  if (notify) notify();
  return true;
}

}  // namespace tovra
