// The HTTP client against the local test server: certificates, redirects and their policy,
// proxies, streaming, broken and stalled bodies, time-outs, cancellation.
#include "app/net/http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/net/testing/test_server.h"

namespace tovra::net {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
using testing::test_ca;

// One server serves the whole suite, so its counters carry over from test to test and are compared
// as before and after values. The switch for extra CAs is global to the process: SetUp turns it on
// and TearDown turns it off again, even where a test changed it midway.
class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the first request: a proxy variable inherited from the developer's shell
    // would otherwise route the tests' requests elsewhere.
    testing::clear_proxy_environment();
    server_ = new TestServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { allow_extra_ca(true); }
  void TearDown() override { allow_extra_ca(false); }

  // The stall time-out stays 0 (none) and max_redirects keeps its default of 10; tests that depend
  // on other limits set them on the returned copy.
  static Options options(RedirectPolicy policy = RedirectPolicy::HttpsOnly) {
    Options o;
    o.connect_timeout = 5s;
    o.total_timeout = 30s;
    o.redirects = policy;
    o.extra_ca_file = test_ca().ca;
    return o;
  }
  // The limit is 64 MiB, far above the bodies fetched through this helper, so it does not decide a
  // result here.
  static Fetched get(const std::string& url, const Options& o, std::vector<Header> headers = {}) {
    Request r;
    r.url = url;
    r.headers = std::move(headers);
    return fetch(r, o, std::size_t{64} << 20);
  }
  // Parses the server's JSON description of the request it received. It throws if the body is not
  // JSON, so tests that may have failed earlier assert ok() first.
  static nlohmann::json echo(const Fetched& f) { return nlohmann::json::parse(f.body); }

  static TestServer* server_;
};
TestServer* HttpTest::server_ = nullptr;

TEST_F(HttpTest, GetSendsAcceptAndNoUserAgentAndReturnsTheBody) {
  const Fetched f = get(server_->https("/echo"), options());
  ASSERT_TRUE(f.result.ok()) << f.result.chain();
  ASSERT_TRUE(f.result.head);
  EXPECT_EQ(f.result.head->status, 200);
  const nlohmann::json e = echo(f);
  EXPECT_EQ(e["method"], "GET");
  EXPECT_EQ(e["headers"]["accept"], "*/*");
  EXPECT_FALSE(e["headers"].contains("user-agent"));
  EXPECT_FALSE(e["headers"].contains("accept-encoding"));
}

TEST_F(HttpTest, CertificatesAreVerifiedUnlessTheTestCaIsAllowedAndGiven) {
  struct Case {
    const char* name;
    bool allowed;
    bool with_ca;
    bool ok;
  };
  // Both conditions are needed: the CA file must be given and extra CAs must be allowed. Dropping
  // either one leaves only the system store, which does not know the throwaway CA, so the
  // handshake fails before any head and counts as Send.
  for (const Case c : {Case{"allowed with CA", true, true, true}, Case{"allowed without CA", true, false, false},
                       Case{"CA given but not allowed", false, true, false}}) {
    SCOPED_TRACE(c.name);
    allow_extra_ca(c.allowed);
    Options o = options();
    if (!c.with_ca) o.extra_ca_file.clear();
    const Fetched f = get(server_->https("/echo"), o);
    EXPECT_EQ(f.result.ok(), c.ok) << f.result.chain();
    if (!c.ok) {
      EXPECT_EQ(f.result.failure, Failure::Send);
      EXPECT_EQ(f.result.text, "error sending request for url (" + server_->https("/echo") + ")");
      EXPECT_NE(f.result.cause.find("certificate"), std::string::npos) << f.result.cause;
    }
  }
}

TEST_F(HttpTest, TestCaFromTheEnvironmentOnlyWhenAllowed) {
  setenv("TOVRA_TEST_CA", test_ca().ca.c_str(), 1);
  Options o = options();
  // With the option empty, the CA can only come from the environment variable, so the first
  // request proves that the client falls back to it.
  o.extra_ca_file.clear();
  EXPECT_TRUE(get(server_->https("/echo"), o).result.ok());
  // The variable is still set; only the switch changes. That is enough to make test_ca_file()
  // empty and the same request fail.
  allow_extra_ca(false);
  EXPECT_EQ(test_ca_file(), "");
  EXPECT_EQ(get(server_->https("/echo"), o).result.failure, Failure::Send);
  unsetenv("TOVRA_TEST_CA");
}

TEST_F(HttpTest, RedirectsFollowThePolicy) {
  struct Case {
    const char* name;
    std::string url;
    RedirectPolicy policy;
    Failure failure;
    std::string cause;  // part of the cause
  };
  const std::string loop = server_->https("/redirect-loop");
  // With the default limit of 10, the chain of ten still succeeds and the eleventh redirect in a
  // row fails. An https to http hop fails under both policies but with different causes: HttpsOnly
  // reports a target that is not allowed, HttpOrHttps reports the downgrade. The http to https to
  // http case shows that the downgrade rule looks at the hop being made, not at the scheme the
  // request started with; its inner query is percent-encoded so that it travels as one parameter.
  const Case cases[] = {
      {"chain of three", server_->https("/redirect/3?to=/echo"), RedirectPolicy::HttpsOnly, Failure::None, ""},
      {"chain of ten", server_->https("/redirect/10?to=/echo"), RedirectPolicy::HttpsOnly, Failure::None, ""},
      {"chain of eleven", server_->https("/redirect/11?to=/echo"), RedirectPolicy::HttpsOnly, Failure::Redirect, "too many redirects"},
      {"loop", loop, RedirectPolicy::HttpsOnly, Failure::Redirect, "too many redirects"},
      {"to http, updates", server_->https("/redirect-to-http?path=/echo"), RedirectPolicy::HttpsOnly, Failure::Redirect,
       "not allowed: " + server_->http("/echo")},
      {"to http, assistant", server_->https("/redirect-to-http?path=/echo"), RedirectPolicy::HttpOrHttps, Failure::Redirect,
       std::string(kHttpsDowngradeCause) + server_->http("/echo")},
      {"http to https to http, assistant", server_->http("/redirect-to-https?path=%2Fredirect-to-http%3Fpath%3D%2Fecho"),
       RedirectPolicy::HttpOrHttps, Failure::Redirect, std::string(kHttpsDowngradeCause) + server_->http("/echo")},
      {"http to http, assistant", server_->http("/redirect/2?to=/echo"), RedirectPolicy::HttpOrHttps, Failure::None, ""},
      {"http to https, assistant", server_->http("/redirect-to-https?path=/echo"), RedirectPolicy::HttpOrHttps, Failure::None, ""},
      {"to file", server_->https("/redirect-to?url=file:///etc/passwd"), RedirectPolicy::HttpOrHttps, Failure::Redirect, ""},
      {"http start, updates", server_->http("/echo"), RedirectPolicy::HttpsOnly, Failure::Builder, "scheme is not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetched f = get(c.url, options(c.policy));
    EXPECT_EQ(f.result.failure, c.failure) << f.result.chain();
    // An empty expected cause is found at position 0 of any string, so rows with "" check only the
    // kind of failure.
    EXPECT_NE(f.result.cause.find(c.cause), std::string::npos) << f.result.cause;
    if (c.failure == Failure::None) { EXPECT_EQ(echo(f)["method"], "GET"); }
    if (c.failure == Failure::Builder) { EXPECT_EQ(f.result.text, "builder error"); }
  }
  const Fetched f = get(loop, options());
  EXPECT_EQ(f.result.text, "error following redirect for url (" + loop + ")");
}

TEST_F(HttpTest, CrossOriginRedirectDropsCredentialsSameOriginKeepsThem) {
  const std::vector<Header> headers = {{"Authorization", "Bearer sk-secret", true}, {"X-Key", "k", true}, {"X-Plain", "p", false}};
  // Two hops on the same scheme, host and port: nothing may be dropped, not even headers marked
  // sensitive.
  const Fetched same = get(server_->https("/redirect/2?to=/echo"), options(), headers);
  ASSERT_TRUE(same.result.ok()) << same.result.chain();
  EXPECT_EQ(echo(same)["headers"]["authorization"], "Bearer sk-secret");
  EXPECT_EQ(echo(same)["headers"]["x-key"], "k");

  const Fetched cross = get(server_->http("/redirect-to-https?path=/echo"), options(RedirectPolicy::HttpOrHttps), headers);
  ASSERT_TRUE(cross.result.ok()) << cross.result.chain();
  EXPECT_FALSE(echo(cross)["headers"].contains("authorization"));
  EXPECT_FALSE(echo(cross)["headers"].contains("x-key"));
  EXPECT_EQ(echo(cross)["headers"]["x-plain"], "p");
}

TEST_F(HttpTest, RedirectsChangeMethodAsBrowsersDo) {
  struct Case {
    int status;
    const char* method;
    const char* body;
  };
  // Each row starts as a POST with a body. 302 and 303 must arrive as a GET with an empty body;
  // 307 and 308 must repeat the POST with the same bytes.
  for (const Case c : {Case{302, "GET", ""}, Case{303, "GET", ""}, Case{307, "POST", "{\"a\":1}"}, Case{308, "POST", "{\"a\":1}"}}) {
    SCOPED_TRACE(c.status);
    Request r;
    r.method = "POST";
    r.url = server_->https("/redirect-status/" + std::to_string(c.status));
    r.body = "{\"a\":1}";
    r.headers = {{"Content-Type", "application/json"}};
    const Fetched f = fetch(r, options(), 1 << 20);
    ASSERT_TRUE(f.result.ok()) << f.result.chain();
    EXPECT_EQ(echo(f)["method"], c.method);
    EXPECT_EQ(echo(f)["body"], c.body);
  }
}

TEST_F(HttpTest, BodyStreamsInOrderWithOrWithoutLength) {
  // 3 MiB, that is 3145728 bytes, so the body comes in many pieces and a lost or swapped one shows
  // up against the pattern.
  const std::size_t n = std::size_t{3} << 20;
  for (const bool with_length : {true, false}) {
    SCOPED_TRACE(with_length);
    std::string body;
    std::optional<Head> head;
    Request r;
    r.url = server_->https("/bytes/" + std::to_string(n) + "?length=" + (with_length ? "1" : "0"));
    const Result res = send(
        r, options(), [&](const Head& h) { head = h; return true; },
        [&](std::string_view chunk) { body.append(chunk); return true; });
    ASSERT_TRUE(res.ok()) << res.chain();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->content_length, with_length ? std::optional<std::uint64_t>(n) : std::nullopt);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(body == testing::body_pattern(n));
  }
}

TEST_F(HttpTest, BrokenStalledAndLateBodiesFailAsBodyErrors) {
  struct Case {
    const char* name;
    std::string url;
    std::chrono::milliseconds stall;
    std::chrono::milliseconds total;
    std::string cause;
  };
  // In each row the head and some bytes arrive before the trouble starts, so the failure must be
  // Body and not Send. A stall of 0 ms switches that check off, which leaves the third row to end
  // by its total time-out of 1.5 s alone.
  const Case cases[] = {
      {"cut off", server_->https("/cut/1048576?after=300000"), 0ms, 30s, ""},
      {"stalled", server_->https("/stall/1048576?after=300000"), 1000ms, 30s, "no data received for 1 s"},
      {"total time-out", server_->https("/stall/1048576?after=1000"), 0ms, 1500ms, "Timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o = options();
    o.stall_timeout = c.stall;
    o.total_timeout = c.total;
    std::size_t received = 0;
    Request r;
    r.url = c.url;
    const auto start = std::chrono::steady_clock::now();
    const Result res = send(r, o, nullptr, [&](std::string_view chunk) { received += chunk.size(); return true; });
    // Kept below the 30 s total time-out of the first two rows, so a client that missed the cut or
    // the stall and merely ran into the total limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(res.failure, Failure::Body) << res.chain();
    EXPECT_EQ(res.text, "error decoding response body");
    EXPECT_NE(res.cause.find(c.cause), std::string::npos) << res.cause;
    // A failed body does not discard the head: callers can still read the status from the result.
    ASSERT_TRUE(res.head);
    EXPECT_EQ(res.head->status, 200);
    EXPECT_GT(received, 0u);
  }
}

TEST_F(HttpTest, NoAnswerBeforeTheHeadFailsAsSending) {
  // The stall and total limits are tried in turn, each at 1 s. Either one expiring before the head
  // must give Send, whereas the same limits expiring after it give Body.
  for (const bool stall : {true, false}) {
    SCOPED_TRACE(stall);
    Options o = options();
    (stall ? o.stall_timeout : o.total_timeout) = 1000ms;
    const Fetched f = get(server_->https("/hang"), o);
    EXPECT_EQ(f.result.failure, Failure::Send) << f.result.chain();
    EXPECT_EQ(f.result.text, "error sending request for url (" + server_->https("/hang") + ")");
    EXPECT_FALSE(f.result.head);
  }
}

TEST_F(HttpTest, CancelStopsAStalledTransferAndHandlersCanStop) {
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  Request r;
  r.url = server_->https("/stall/1048576?after=1000");
  const auto start = std::chrono::steady_clock::now();
  // No stall limit is set and the total limit is 30 s, so an end within 5 s can only come from the
  // flag, which is set after about 300 ms while the server is silent.
  const Result res = send(r, options(), nullptr, [](std::string_view) { return true; }, &cancel);
  // Joined before the checks: the thread writes to the local flag, and destroying a thread that is
  // still joinable terminates the program.
  canceller.join();
  EXPECT_EQ(res.failure, Failure::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  r.url = server_->https("/bytes/1048576");
  std::size_t chunks = 0;
  // The first piece gives 1 < 2 and continues, the second gives 2 < 2 and stops. The count of
  // exactly 2 below proves that no piece is delivered after a refusal.
  EXPECT_EQ(send(r, options(), nullptr, [&](std::string_view) { return ++chunks < 2; }).failure, Failure::Stopped);
  EXPECT_EQ(chunks, 2u);
  EXPECT_EQ(send(r, options(), [](const Head&) { return false; }, nullptr).failure, Failure::Stopped);
}

TEST_F(HttpTest, ExplicitProxyCarriesTheRequestAndNoProxyCannotBypassIt) {
  // Reads the server's count of proxy tunnels over plain http without a proxy, so asking for the
  // count does not raise it.
  auto tunnels = [&] { return echo(get(server_->http("/proxy-count"), options(RedirectPolicy::HttpOrHttps)))["tunnels"].get<int>(); };
  const int before = tunnels();
  // Both spellings are set to values that cover 127.0.0.1. A client that honoured them would reach
  // the server directly and the tunnel count would not move.
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  Options o = options();
  // The empty path yields just scheme, host and port: the test server's own http port acts as the
  // proxy.
  o.proxy = server_->http("");
  const Fetched f = get(server_->https("/echo"), o);
  EXPECT_TRUE(f.result.ok()) << f.result.chain();
  EXPECT_EQ(tunnels(), before + 1);

  // A proxy that is not there: the request fails instead of going direct.
  o.proxy = "http://127.0.0.1:1";
  EXPECT_EQ(get(server_->https("/echo"), o).result.failure, Failure::Send);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");

  // Rejected as Builder, before any connection: an unsupported scheme, an address without a
  // scheme, and a SOCKS version other than the accepted socks5.
  for (const char* bad : {"ftp://127.0.0.1:1", "127.0.0.1:8080", "socks4://127.0.0.1:1"}) {
    o.proxy = bad;
    EXPECT_EQ(get(server_->https("/echo"), o).result.failure, Failure::Builder) << bad;
  }
}

TEST_F(HttpTest, WithoutAnExplicitProxyTheEnvironmentApplies) {
  // This variable applies to https URLs only, so the /proxy-count requests over http still go
  // direct and the difference of 1 comes from the /echo request alone.
  setenv("https_proxy", server_->http("").c_str(), 1);
  const int before = echo(get(server_->http("/proxy-count"), options(RedirectPolicy::HttpOrHttps)))["tunnels"].get<int>();
  EXPECT_TRUE(get(server_->https("/echo"), options()).result.ok());
  unsetenv("https_proxy");
  EXPECT_EQ(echo(get(server_->http("/proxy-count"), options(RedirectPolicy::HttpOrHttps)))["tunnels"].get<int>(), before + 1);
}

TEST_F(HttpTest, FetchRefusesABodyOverItsLimit) {
  Request r;
  r.url = server_->https("/bytes/100000");
  // The limit is one byte short of the 100000-byte body. The refused fetch must also hand back an
  // empty body, not the part received so far; a limit of exactly 100000 passes, so the bound is
  // inclusive.
  const Fetched f = fetch(r, options(), 99999);
  EXPECT_EQ(f.result.failure, Failure::Body);
  EXPECT_EQ(f.result.text, "error decoding response body");
  EXPECT_TRUE(f.body.empty());
  EXPECT_TRUE(fetch(r, options(), 100000).result.ok());
}

TEST(HttpStatusText, CodeAndReasonPhrase) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // A code without a standard phrase keeps its number and gets the placeholder.
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(HttpResultChain, AppendsTheCauseOnce) {
  Result r;
  r.text = "error sending request for url (x)";
  r.cause = "Couldn't connect to server";
  EXPECT_EQ(r.chain(), "error sending request for url (x): Couldn't connect to server");
  // The text already ends with the cause, so appending it would give "a: b: b". An empty cause,
  // checked last, must not leave a trailing ": " either.
  r.text = "a: b";
  r.cause = "b";
  EXPECT_EQ(r.chain(), "a: b");
  r.cause.clear();
  EXPECT_EQ(r.chain(), "a: b");
}

}  // namespace
}  // namespace tovra::net
