#include "app/cancel_registry.h"

namespace tovra {

CancelFlag CancelRegistry::start(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(id);
  if (it == flags_.end()) it = flags_.emplace(std::string(id), std::make_shared<std::atomic<bool>>(false)).first;
  it->second->store(false);
  return it->second;
}

bool CancelRegistry::cancel(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto it = flags_.find(id);
  if (it == flags_.end()) return false;
  it->second->store(true);
  return true;
}

}  // namespace tovra
