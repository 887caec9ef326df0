// HTTP client for the shell's network commands (updates, the assistant relay): one request at a
// time, blocking, meant for worker threads. Needs libcurl. Never skips certificate checks,
// never follows a redirect its policy forbids, and never lets the environment bypass an
// explicit proxy.
//
// What every request gets:
//   - HTTP/1.1, the header Accept "*/*" (unless the caller sets one), no user agent, no
//     compression asked for or undone;
//   - certificates verified against the system's CA store (peer and host name). An extra CA
//     (PEM file) is added to the store only where extra CAs are allowed: the test programs and
//     `tovra --automation` (allow_extra_ca); elsewhere it is ignored;
//   - redirects (301, 302, 303, 307, 308 with a Location) followed by this layer, at most
//     `max_redirects` in a row, each target checked against the policy: HttpsOnly (the updates)
//     accepts only https targets, and also refuses an initial URL that is not https;
//     HttpOrHttps (the assistant) accepts both, except that no policy ever leaves https: a
//     redirect from an https URL to an http one fails (cause kHttpsDowngradeCause). 301, 302 and 303 turn a request other than GET
//     or HEAD into a GET without body; 307 and 308 keep method and body. A redirect to another
//     origin (scheme, host or port) drops the headers marked sensitive and Authorization;
//   - proxies: an explicit `proxy` (http://, https:// or socks5://) carries every request and
//     the proxy environment variables (no_proxy included) are ignored; without one, the
//     standard proxy environment variables apply;
//   - time-outs: connect, total (request start to end of body) and stall (no byte received
//     for that long, head or body), each 0 for none.
//
// Error texts follow one scheme, so commands can quote them (see Failure): the client's text
// ("error sending request for url (U)", ...) plus a cause with the detail (curl's reason, the
// refused redirect target, the stall).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::net {

enum class RedirectPolicy : std::uint8_t { HttpsOnly, HttpOrHttps };

// The start of the cause of a refused redirect from https to http (the target URL follows).
inline constexpr std::string_view kHttpsDowngradeCause = "redirect from https to http refused: ";

struct Options {
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds total_timeout{0};
  std::chrono::milliseconds stall_timeout{0};
  int max_redirects = 10;
  RedirectPolicy redirects = RedirectPolicy::HttpsOnly;
  std::string proxy;          // empty: proxy environment variables; else this proxy only
  std::string extra_ca_file;  // PEM; used only when allow_extra_ca(true) was called
};

struct Header {
  std::string name;
  std::string value;
  bool sensitive = false;  // dropped on a cross-origin redirect
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // sent as is (set Content-Type through headers)
};

// The final response's head (after redirects).
struct Head {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string url;                                           // the URL that answered
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::optional<std::string> header(std::string_view lower_name) const;
};

// Where a request failed. The texts (Result::text) are:
//   Builder   "builder error"                          bad URL or option, client not made
//   Send      "error sending request for url (U)"      connect, TLS, time-out before the head
//   Redirect  "error following redirect for url (U)"  too many, or a target the policy refuses
//   Body      "error decoding response body"           after the head: broken, stalled, total
//                                                      time-out, or the caller's body refused
//   Cancelled "request cancelled"                      the cancel flag was seen set
//   Stopped   ""                                       a handler returned false (the caller
//                                                      knows why)
enum class Failure : std::uint8_t { None, Builder, Send, Redirect, Body, Cancelled, Stopped };

struct Result {
  Failure failure = Failure::None;
  std::string text;   // the client's text, as above
  std::string cause;  // the detail: curl's reason, "no data received for 60 s", ...
  std::optional<Head> head;
  bool ok() const { return failure == Failure::None; }
  // text, then ": " and the cause unless text already ends with it (nested errors readable).
  std::string chain() const;
};

// Called once with the final head; false stops the transfer (Failure::Stopped).
using HeadHandler = std::function<bool(const Head&)>;
// Called with each piece of the final response's body in order; false stops (Failure::Stopped).
using ChunkHandler = std::function<bool(std::string_view)>;

// Sends one request and streams the final body to on_chunk. `cancel` (may be null) is checked
// at least once a second and at every piece of data; once set, the transfer ends with
// Failure::Cancelled. Thread-safe: any number of calls may run at once on different threads.
Result send(const Request& request, const Options& options, const HeadHandler& on_head,
            const ChunkHandler& on_chunk, const std::atomic<bool>* cancel = nullptr);

// send() collecting the body in memory; a body longer than max_body bytes fails as Body.
struct Fetched {
  Result result;
  std::string body;
};
Fetched fetch(const Request& request, const Options& options, std::size_t max_body,
              const std::atomic<bool>* cancel = nullptr);

// "404 Not Found": the code, a blank and its standard reason phrase, or "<unknown status code>".
std::string status_text(long code);

// Extra CAs are honoured only after allow_extra_ca(true): the test programs call it, and the
// program does under --automation. Off by default.
void allow_extra_ca(bool allowed);
bool extra_ca_allowed();

// The extra CA for this process: $TOVRA_TEST_CA when extra CAs are allowed, else empty.
std::string test_ca_file();

}  // namespace tovra::net
