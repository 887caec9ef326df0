/*
 * Runs the local test server as a child process whose life is tied to a TestServer object. The
 * constructor gets the certificate files from test_ca(), spawns Node with pipes on its standard
 * input and output, and blocks until one line naming the two ports arrives. The open input pipe
 * doubles as the stop signal: the destructor closes it, waits for the exit and kills a child that
 * lingers. The CA folder is made on first use and shared by the servers of the process.
 */
#include "app/net/testing/test_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace tovra::net::testing {

namespace {

std::string node_program() {
  const char* n = std::getenv("TOVRA_NODE");
  return n && *n ? n : "node";
}

// Returns 0 when the key is missing or no number follows it, which the constructor treats as a
// failed start. The closing quote is part of the search, so "http" does not match inside "https";
// the 3 skips the two quotes and the colon.
int number_after(const std::string& text, const std::string& key) {
  const auto at = text.find("\"" + key + "\":");
  if (at == std::string::npos) return 0;
  return std::atoi(text.c_str() + at + key.size() + 3);
}

struct CaHolder {
  TestCa ca;
  CaHolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovra-test-ca-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder for the test CA");
    ca.dir = tmpl;
    const std::string cmd = std::string(TOVRA_SOURCE_DIR) + "/tests/servers/make-test-ca '" + ca.dir + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-test-ca failed");
    ca.ca = ca.dir + "/ca.pem";
    ca.cert = ca.dir + "/server.pem";
    ca.key = ca.dir + "/server-key.pem";
  }
  ~CaHolder() {
    std::error_code ec;
    std::filesystem::remove_all(ca.dir, ec);
  }
};

}  // namespace

const TestCa& test_ca() {
  static CaHolder holder;
  return holder.ca;
}

std::string body_pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + 3) & 0xff);
  return out;
}

void clear_proxy_environment() {
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(v);
}

TestServer::TestServer(const std::string& root, const std::string& routes) {
  const TestCa& ca = test_ca();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_s = {node_program(), std::string(TOVRA_SOURCE_DIR) + "/tests/servers/https-server.mjs",
                                     "--cert", ca.cert, "--key", ca.key};
  if (!root.empty()) argv_s.insert(argv_s.end(), {"--root", root});
  if (!routes.empty()) argv_s.insert(argv_s.end(), {"--routes", routes});
  // These pointers lead into the strings of argv_s, so argv_s must stay unchanged until the spawn
  // has returned.
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  const int rc = posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child has its own copies of these ends. If the parent kept out[1] open, the read below
  // would never see end of file after a child that died without printing a line.
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start node");
  }
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  https_port_ = number_after(line, "https");
  http_port_ = number_after(line, "http");
  if (https_port_ == 0 || http_port_ == 0) throw std::runtime_error("the test server did not start: " + line);
}

TestServer::~TestServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);  // the server exits when its input closes
  if (pid_ <= 0) return;
  // 100 polls of 20 ms give the child about 2 s to exit by itself before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string TestServer::https(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port_) + path;
}

std::string TestServer::http(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port_) + path;
}

}  // namespace tovra::net::testing
