// The assistant's cancel registry: per document, the flags of the chats now running for it.
// `ai_cancel` sets every flag of the document; a chat that starts later gets a fresh flag, so
// a cancelled chat never comes back to life when another one for the same document begins.
// Needs nothing but the standard library. The mutex is held only to add, remove or set flags;
// a running chat reads its own flag without it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::ai {

class CancelRegistry {
 public:
  // One running chat's place in the registry; leaves it when destroyed.
  class Ticket {
   public:
    Ticket(CancelRegistry* registry, std::string doc_id, std::shared_ptr<std::atomic<bool>> flag)
        : registry_(registry), doc_id_(std::move(doc_id)), flag_(std::move(flag)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();
    const std::atomic<bool>* flag() const { return flag_.get(); }
    bool cancelled() const { return flag_->load(std::memory_order_acquire); }

   private:
    CancelRegistry* registry_;
    std::string doc_id_;
    std::shared_ptr<std::atomic<bool>> flag_;
  };

  // A chat for `doc_id` begins, with a clear flag of its own.
  std::unique_ptr<Ticket> start(std::string_view doc_id);
  // Stops every chat of `doc_id` running now; nothing when none runs (no entry is created).
  void cancel(std::string_view doc_id);
  // Chats registered for the document (for tests).
  std::size_t running(std::string_view doc_id);

 private:
  void leave(const std::string& doc_id, const std::atomic<bool>* flag);
  std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<std::atomic<bool>>>, std::less<>> running_;
};

// The process-wide registry that `ai_chat` and `ai_cancel` share.
CancelRegistry& cancel_registry();

}  // namespace tovra::ai
