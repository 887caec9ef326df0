/*
 * Keeps one stop flag per running chat, listed under the chat's document id. start lists a new
 * flag and hands it out in a ticket, cancel sets the flags listed at that moment, and the ticket's
 * destructor takes its own flag off the list again. An id stays in the map only while it has
 * flags, so the map does not grow with documents once used.
 */
#include "app/ai/cancel.h"

#include <algorithm>

namespace tovra::ai {

// The ticket holds a plain pointer, so the registry must outlive it.
CancelRegistry::Ticket::~Ticket() { registry_->leave(doc_id_, flag_.get()); }

std::unique_ptr<CancelRegistry::Ticket> CancelRegistry::start(std::string_view doc_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    auto it = running_.find(doc_id);
    if (it == running_.end()) it = running_.emplace(std::string(doc_id), decltype(running_)::mapped_type{}).first;
    it->second.push_back(flag);
  }
  return std::make_unique<Ticket>(this, std::string(doc_id), std::move(flag));
}

void CancelRegistry::cancel(std::string_view doc_id) {
  std::lock_guard lock(mutex_);
  const auto it = running_.find(doc_id);
  if (it == running_.end()) return;
  for (const auto& flag : it->second) flag->store(true, std::memory_order_release);
}

std::size_t CancelRegistry::running(std::string_view doc_id) {
  std::lock_guard lock(mutex_);
  const auto it = running_.find(doc_id);
  return it == running_.end() ? 0 : it->second.size();
}

void CancelRegistry::leave(const std::string& doc_id, const std::atomic<bool>* flag) {
  std::lock_guard lock(mutex_);
  const auto it = running_.find(doc_id);
  if (it == running_.end()) return;
  // Matched by address, since flags of one document can hold equal values.
  std::erase_if(it->second, [&](const auto& f) { return f.get() == flag; });
  if (it->second.empty()) running_.erase(it);
}

CancelRegistry& cancel_registry() {
  static CancelRegistry registry;
  return registry;
}

}  // namespace tovra::ai
