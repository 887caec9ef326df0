// For tests only: a throwaway CA and the local test server (tests/servers/https-server.mjs)
// on 127.0.0.1, started by the test and stopped with it. Needs Node and openssl on PATH (or
// TOVRA_NODE), and TOVRA_SOURCE_DIR compiled in. Never listens beyond the loopback address.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace tovra::net::testing {

// One CA and server certificate per test process, made by tests/servers/make-test-ca in a
// temporary folder (removed at exit).
struct TestCa {
  std::string dir;
  std::string ca;      // ca.pem
  std::string cert;    // server.pem
  std::string key;     // server-key.pem
};
const TestCa& test_ca();

// The byte pattern of the server's generated bodies: byte i is (i * 7 + 3) mod 256.
std::string body_pattern(std::size_t size);

// Unsets the proxy environment variables, so a test talks to its server directly unless it
// sets them itself.
void clear_proxy_environment();

class TestServer {
 public:
  // root: folder served under /files/; routes: an extra routes module (may be empty).
  explicit TestServer(const std::string& root = {}, const std::string& routes = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string https(const std::string& path) const;  // https://127.0.0.1:PORT + path
  std::string http(const std::string& path) const;   // http://127.0.0.1:PORT + path
  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int https_port_ = 0;
  int http_port_ = 0;
};

}  // namespace tovra::net::testing
