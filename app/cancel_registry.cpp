/*
 * Shares each flag between the running request and a list under its id, and tells from the flag's
 * reference count whether the request still runs.
 */
#include "app/cancel_registry.h"

#include <algorithm>

namespace tovra {

// A flag that only the registry still holds belongs to a request that has ended.
void CancelRegistry::forget_finished(Flags& flags) {
  std::erase_if(flags, [](const auto& f) { return f.use_count() == 1; });
}

CancelFlag CancelRegistry::start(std::string_view id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  auto it = flags_.find(id);
  if (it == flags_.end()) it = flags_.emplace(std::string(id), Flags{}).first;
  forget_finished(it->second);
  it->second.push_back(flag);
  return flag;
}

bool CancelRegistry::cancel(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto it = flags_.find(id);
  if (it == flags_.end()) return false;
  // Pruned before the test, so if two requests ran and both dropped their flags, the id is erased
  // and the answer is false.
  forget_finished(it->second);
  if (it->second.empty()) {
    flags_.erase(it);
    return false;
  }
  for (const auto& flag : it->second) flag->store(true);
  return true;
}

}  // namespace tovra
