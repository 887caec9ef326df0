// Requests that a later command may cancel, by id (for the assistant: the document id). Each
// id has one shared flag, created when a request first registers under it and kept for the
// rest of the run. A running request reads its flag without a lock; the registry's mutex is
// held only to find or create an entry. Needs nothing but the standard library.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tovra {

using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

class CancelRegistry {
 public:
  // A request starts under `id`: its flag, created if missing, is cleared and returned. A
  // second request under the same id shares the flag, so one cancel stops both.
  CancelFlag start(std::string_view id);

  // Sets the flag of `id`; an id that never started anything is left alone (nothing is
  // created). True when there was a flag to set.
  bool cancel(std::string_view id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>, std::less<>> flags_;
};

}  // namespace tovra
