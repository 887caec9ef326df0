// Requests that a later command may cancel, by id (for the assistant: the document id). Each
// request that starts under an id gets a flag of its own; a cancel sets the flags of every
// request running under the id at that moment, and a request that starts later begins clear
// without touching them, so a cancelled request never comes back to life. A running request
// reads its flag without a lock; the registry's mutex is held only to add or set flags. Needs
// nothing but the standard library.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

class CancelRegistry {
 public:
  // A request starts under `id` with a new, clear flag, which it holds while it runs.
  CancelFlag start(std::string_view id);

  // Sets the flags of the requests running under `id` (those still holding theirs). True when
  // there was one; an id with none is left alone (nothing is created).
  bool cancel(std::string_view id);

 private:
  using Flags = std::vector<std::shared_ptr<std::atomic<bool>>>;
  static void forget_finished(Flags& flags);
  std::mutex mutex_;
  std::map<std::string, Flags, std::less<>> flags_;
};

}  // namespace tovra
