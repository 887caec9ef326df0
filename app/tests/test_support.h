// Helpers for the shell's unit tests: a scratch folder, a recording launcher, and a page
// queue whose messages the test reads back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge.h"
#include "app/platform/platform.h"

namespace tovra::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RecordingLauncher final : public platform::Launcher {
 public:
  bool open(const std::string& target, std::string* error) override {
    opened.push_back(target);
    if (!fail_with.empty()) {
      *error = fail_with;
      return false;
    }
    return true;
  }
  std::vector<std::string> opened;
  std::string fail_with;
};

// Collects what a PageQueue would deliver, in delivery order.
inline std::vector<PageMessage> drain(PageQueue& q) {
  std::vector<PageMessage> out;
  for (;;) {
    PageQueue::Next n = q.take_next();
    if (std::holds_alternative<std::monostate>(n)) return out;
    if (auto* m = std::get_if<PageMessage>(&n)) {
      out.push_back(std::move(*m));
    } else {
      for (PageMessage& m2 : std::get<std::vector<PageMessage>>(n)) out.push_back(std::move(m2));
    }
  }
}

// Waits for the queue's next delivery (see PageQueue::take_next). Nothing only when nothing came
// for a minute: a long stream on a slow machine is waited for, a stalled one still fails.
inline PageQueue::Next next_delivery(PageQueue& q) {
  const auto since = std::chrono::steady_clock::now();
  for (;;) {
    PageQueue::Next n = q.take_next();
    if (!std::holds_alternative<std::monostate>(n) || std::chrono::steady_clock::now() - since > std::chrono::minutes(1))
      return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Waits until the queue holds a reply (see next_delivery), then returns every message so far.
inline std::vector<PageMessage> wait_for_reply(PageQueue& q) {
  std::vector<PageMessage> all;
  for (;;) {
    PageQueue::Next n = next_delivery(q);
    if (auto* m = std::get_if<PageMessage>(&n)) {
      all.push_back(std::move(*m));
      return all;
    }
    if (std::holds_alternative<std::monostate>(n)) break;
    for (PageMessage& m : std::get<std::vector<PageMessage>>(n)) all.push_back(std::move(m));
  }
  ADD_FAILURE() << "no reply, and nothing new for a minute";
  return all;
}

}  // namespace tovra::testing
