/*
 * Sends one HTTP request through libcurl, following redirects itself so that scheme rules, header
 * removal and method changes are applied between hops. Each turn of the loop in send() sets up the
 * same curl handle afresh and runs it with a new Hop, the state that the header, body and progress
 * callbacks share. The callbacks record why they stopped a transfer, and send() turns those flags
 * and curl's code into a Result. The caller's handlers see just the final response, not the
 * redirects before it. fetch() builds on send() to collect a body up to a size limit.
 */
#include "app/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace tovra::net {

namespace {

using Clock = std::chrono::steady_clock;

// Off until allow_extra_ca(true) is called. While it is off, neither the option nor the
// environment variable can add a CA.
std::atomic<bool> g_extra_ca_allowed{false};

// Several threads may reach send() first at the same time; call_once makes the others wait until
// libcurl's set-up is finished.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// substr() clamps the length, so an `s` shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The head stays empty; a caller that has one to report sets it afterwards.
Result failure(Failure kind, std::string text, std::string cause) {
  Result r;
  r.failure = kind;
  r.text = std::move(text);
  r.cause = std::move(cause);
  return r;
}

std::string send_text(const std::string& url) { return "error sending request for url (" + url + ")"; }
std::string redirect_text(const std::string& url) { return "error following redirect for url (" + url + ")"; }
constexpr std::string_view kBuilderText = "builder error";
constexpr std::string_view kBodyText = "error decoding response body";

// The parts of a URL that a redirect and the policy look at.
struct UrlParts {
  std::string url;  // normalised full URL
  std::string scheme;
  std::string host;
  std::string port;  // explicit or the scheme's default
};

// With a `base`, the handle is first loaded with that URL and the second curl_url_set() resolves
// `text` against it, so "/b" keeps the base's scheme, host and port. Without one, `text` must be a
// full URL, since no flag lets curl guess a scheme. On failure *error holds the reason and nothing
// is returned.
std::optional<UrlParts> parse_url(const std::string& text, const std::string* base, std::string* error) {
  Url u(curl_url());
  if (!u) {
    *error = "out of memory";
    return std::nullopt;
  }
  if (base) {
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, base->c_str(), 0); rc != CURLUE_OK) {
      *error = curl_url_strerror(rc);
      return std::nullopt;
    }
  }
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    *error = curl_url_strerror(rc);
    return std::nullopt;
  }
  UrlParts parts;
  // curl allocates each part it hands out, so the text is copied and then released with
  // curl_free().
  auto get = [&](CURLUPart part, unsigned flags, std::string* out) {
    char* value = nullptr;
    if (curl_url_get(u.get(), part, &value, flags) != CURLUE_OK) return false;
    *out = value;
    curl_free(value);
    return true;
  };
  if (!get(CURLUPART_URL, 0, &parts.url) || !get(CURLUPART_SCHEME, 0, &parts.scheme) ||
      !get(CURLUPART_HOST, 0, &parts.host) || !get(CURLUPART_PORT, CURLU_DEFAULT_PORT, &parts.port)) {
    *error = "URL without scheme or host";
    return std::nullopt;
  }
  // Scheme and host ignore letter case, and lowering them here lets send() compare two origins
  // with plain string equality.
  parts.scheme = lower(parts.scheme);
  parts.host = lower(parts.host);
  return parts;
}

bool scheme_allowed(const std::string& scheme, RedirectPolicy policy) {
  return scheme == "https" || (scheme == "http" && policy == RedirectPolicy::HttpOrHttps);
}

// Other 3xx codes, such as 304, are delivered to the caller as ordinary responses.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Nothing is returned when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// State shared with curl's callbacks during one hop.
struct Hop {
  // These pointers are borrowed from send()'s arguments and are used while curl_easy_perform()
  // runs, so the hop must not outlive that call.
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  CURL* easy = nullptr;
  std::string url;
  // Zero turns the stall check off.
  std::chrono::milliseconds stall{0};
  Clock::time_point last_activity;

  long status = 0;                                           // of the header block being read
  std::vector<std::pair<std::string, std::string>> headers;  // of the header block being read
  bool head_complete = false;                                // a final head has been read
  bool decided = false;                                      // redirect or delivered
  bool redirect = false;
  std::optional<Head> head;                                  // delivered head

  // A callback can tell curl no more than "abort", so the reason is kept here for send() to read
  // after the transfer.
  bool stopped = false;
  bool cancelled = false;
  bool stalled = false;

  // Sticky: once the flag has been seen set, the hop stays cancelled even if the caller clears it.
  // Relaxed order is enough because the flag guards no other data.
  bool is_cancelled() {
    if (cancel && cancel->load(std::memory_order_relaxed)) cancelled = true;
    return cancelled;
  }

  // `name` must be lower case, as on_header_line() stores names that way. With repeated headers
  // the first one wins.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return std::nullopt;
  }

  // Called once the final head is known: a redirect to follow, or the head for the caller.
  bool decide() {
    // Set before anything else, so that the head is handled once per hop however many body chunks
    // follow.
    decided = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect status without a Location header cannot be followed and goes to the caller as a
    // normal response.
    if (is_redirect_status(status) && header("location")) {
      redirect = true;
      return true;
    }
    Head h;
    h.status = status;
    h.url = url;
    h.headers = headers;
    // curl reports -1 when the length is unknown, in which case content_length is left unset.
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      h.content_length = static_cast<std::uint64_t>(length);
    head = std::move(h);
    if (*on_head && !(*on_head)(*head)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// curl calls this for each header line and takes a return value other than the line's size as an
// order to abort, which is how a cancellation gets out.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  hop->last_activity = Clock::now();
  if (hop->is_cancelled()) return 0;
  const std::string_view line(data, n);
  if (starts_with(line, "HTTP/")) {
    // A new header block (an interim 1xx, or the response itself).
    hop->headers.clear();
    hop->head_complete = false;
    // Takes the three characters after the first space: "HTTP/1.1 200 OK" gives 200. A line
    // without a space gives 0, which never counts as a final head.
    const auto sp = line.find(' ');
    hop->status = sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    return n;
  }
  const std::string_view t = trim(line);
  // A blank line ends the block. After an interim 1xx the head is still incomplete, since the real
  // response comes in a later block.
  if (t.empty()) {
    if (hop->status >= 200) hop->head_complete = true;
    return n;
  }
  // "Content-Type: text/html" is stored as "content-type" and "text/html". Lines without a colon
  // are dropped, and repeated headers stay separate entries in order of arrival.
  const auto colon = t.find(':');
  if (colon != std::string_view::npos)
    hop->headers.emplace_back(lower(trim(t.substr(0, colon))), std::string(trim(t.substr(colon + 1))));
  return n;
}

// The first chunk shows that the headers are over, so the head is decided here, before the caller
// gets a byte of body.
size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t n = size * count;
  hop->last_activity = Clock::now();
  if (hop->is_cancelled()) return 0;
  if (!hop->decided && !hop->decide()) return 0;
  // Claiming the bytes as handled lets the transfer run to its end, which leaves the connection
  // usable for the next hop.
  if (hop->redirect) return n;  // a redirect's own body is not wanted
  if (*hop->on_chunk && !(*hop->on_chunk)(std::string_view(data, n))) {
    hop->stopped = true;
    return 0;
  }
  return n;
}

// curl also calls this while no data moves, so cancellation and stalls are noticed on a silent
// connection. A non-zero return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* hop = static_cast<Hop*>(user);
  if (hop->is_cancelled()) return 1;
  if (hop->stall.count() > 0 && Clock::now() - hop->last_activity >= hop->stall) {
    hop->stalled = true;
    return 1;
  }
  return 0;
}

// 30000 ms reads "30 s", while 1500 ms stays "1500 ms" because it is not a whole number of
// seconds.
std::string seconds_text(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000) + " s";
  return std::to_string(ms.count()) + " ms";
}

}  // namespace

std::optional<std::string> Head::header(std::string_view lower_name) const {
  for (const auto& [k, v] : headers)
    if (k == lower_name) return v;
  return std::nullopt;
}

// Joins text and cause, but does not repeat a cause that the text already ends with: "a: b" with
// cause "b" stays "a: b", with cause "c" it becomes "a: b: c".
std::string Result::chain() const {
  if (cause.empty()) return text;
  if (text.size() >= cause.size() && text.compare(text.size() - cause.size(), cause.size(), cause) == 0) return text;
  if (text.empty()) return cause;
  return text + ": " + cause;
}

void allow_extra_ca(bool allowed) { g_extra_ca_allowed.store(allowed); }
bool extra_ca_allowed() { return g_extra_ca_allowed.load(); }

// The environment variable is not even read unless the extra CA is allowed.
std::string test_ca_file() {
  if (!extra_ca_allowed()) return {};
  const char* v = std::getenv("TOVRA_TEST_CA");
  return v ? std::string(v) : std::string();
}

Result send(const Request& request, const Options& options, const HeadHandler& on_head,
            const ChunkHandler& on_chunk, const std::atomic<bool>* cancel) {
  global_init();
  // Taken once, before the first hop, so the total timeout covers the whole redirect chain.
  const Clock::time_point start = Clock::now();

  std::string error;
  std::optional<UrlParts> target = parse_url(request.url, nullptr, &error);
  if (!target) return failure(Failure::Builder, std::string(kBuilderText), "invalid URL: " + error);
  if (!scheme_allowed(target->scheme, options.redirects))
    return failure(Failure::Builder, std::string(kBuilderText), "URL scheme is not allowed");

  const std::string& proxy = options.proxy;
  if (!proxy.empty() && !starts_with(proxy, "http://") && !starts_with(proxy, "https://") &&
      !starts_with(proxy, "socks5://"))
    return failure(Failure::Builder, std::string(kBuilderText), "proxy scheme is not supported");

  // The CA store: the system's, plus the extra CA where that is allowed.
  std::string ca_blob;
  // A file named in the options takes precedence over the environment variable.
  const std::string extra_ca = options.extra_ca_file.empty() ? test_ca_file() : options.extra_ca_file;
  const bool use_extra_ca = extra_ca_allowed() && !extra_ca.empty();

  // Working copies: a redirect may change the method and drop the body or headers, while the
  // caller's request stays as it was.
  std::string method = request.method;
  std::optional<std::string> body = request.body;
  std::vector<Header> headers = request.headers;
  int redirects = 0;

  // One handle for every hop, so a redirect to the same server reuses the connection.
  Easy easy(curl_easy_init());
  if (!easy) return failure(Failure::Builder, std::string(kBuilderText), "cannot create a transfer");
  CURL* h = easy.get();

  for (;;) {
    // Checked before each hop, so a cancellation between two redirects does not start another
    // transfer.
    if (cancel && cancel->load()) return failure(Failure::Cancelled, "request cancelled", "");
    // Clears the options of the previous hop, such as a POST body, but keeps the handle's open
    // connections.
    curl_easy_reset(h);
    char errbuf[CURL_ERROR_SIZE] = {0};

    // The blob takes the place of curl's default bundle, so the system's certificates are joined
    // with the extra one. It is built on the first hop and reused. A system bundle that cannot be
    // read counts as empty, while an unreadable extra file fails the request.
    if (use_extra_ca && ca_blob.empty()) {
      char* system_bundle = nullptr;
      curl_easy_getinfo(h, CURLINFO_CAINFO, &system_bundle);
      std::optional<std::string> system_pem = system_bundle ? read_file(system_bundle) : std::string();
      std::optional<std::string> extra_pem = read_file(extra_ca);
      if (!extra_pem) return failure(Failure::Builder, std::string(kBuilderText), "cannot read the extra CA " + extra_ca);
      ca_blob = system_pem.value_or("") + "\n" + *extra_pem;
    }

    Hop hop;
    hop.on_head = &on_head;
    hop.on_chunk = &on_chunk;
    hop.cancel = cancel;
    hop.easy = h;
    hop.url = target->url;
    hop.stall = options.stall_timeout;
    // The stall clock starts here, so connecting and waiting for the first header count towards
    // it.
    hop.last_activity = Clock::now();

    Slist list;
    bool has_accept = false;
    for (const Header& hd : headers) {
      if (lower(hd.name) == "accept") has_accept = true;
      const std::string line = hd.name + ": " + hd.value;
      // Append returns the head of the list, usually the same pointer as before. The old pointer
      // must be released before reset(), which would otherwise free the list just extended. On
      // failure the old list is still owned and gets freed.
      curl_slist* next = curl_slist_append(list.get(), line.c_str());
      if (!next) return failure(Failure::Builder, std::string(kBuilderText), "out of memory");
      (void)list.release();
      list.reset(next);
    }
    // "Expect:" with no value stops curl from asking for a 100 Continue before it sends a body.
    for (const char* extra : {"Expect:", has_accept ? nullptr : "Accept: */*"}) {
      if (!extra) continue;
      curl_slist* next = curl_slist_append(list.get(), extra);
      if (!next) return failure(Failure::Builder, std::string(kBuilderText), "out of memory");
      (void)list.release();
      list.reset(next);
    }

    bool set_ok = true;
    // Collects failures, so a single test after all the options stops a transfer that is only
    // partly configured.
    auto set = [&](CURLcode rc) { set_ok = set_ok && rc == CURLE_OK; };
    set(curl_easy_setopt(h, CURLOPT_URL, target->url.c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options.redirects == RedirectPolicy::HttpsOnly ? "https" : "http,https"));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
    // CURL_BLOB_COPY makes curl keep its own copy, so the local `blob` may go out of scope before
    // the transfer runs.
    if (use_extra_ca) {
      curl_blob blob{ca_blob.data(), ca_blob.size(), CURL_BLOB_COPY};
      set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
      set(curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob));
    }
    if (!proxy.empty()) {
      set(curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()));
      set(curl_easy_setopt(h, CURLOPT_NOPROXY, ""));  // no_proxy from the environment never applies
    }
    if (options.connect_timeout.count() > 0)
      set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())));
    if (options.total_timeout.count() > 0) {
      // With a total of 30000 ms and 12000 ms already used, this hop gets 18000. A spent budget
      // becomes 1 ms rather than 0, because curl reads 0 as no limit.
      const auto left = options.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count()))));
    }
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    // NOBODY tells curl that no body will follow; naming the method alone would leave it waiting
    // for one. curl does not copy POSTFIELDS, so `body` must stay unchanged until the transfer
    // ends.
    if (method == "HEAD") {
      set(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
    } else if (body) {
      set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())));
      set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data()));
      if (method != "POST") set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str()));
    } else if (method != "GET") {
      set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str()));
    }
    if (!set_ok) return failure(Failure::Builder, std::string(kBuilderText), "the transfer cannot be configured");

    // Blocks until the hop is over; the callbacks, and through them the caller's handlers, run on
    // this thread.
    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK && !hop.decided) {
      // An empty body: the head is known only now.
      hop.decide();
    }

    Result result;
    result.head = hop.head;
    // Cancellation is tested first because curl reports it as an ordinary write or callback error.
    if (hop.cancelled) return failure(Failure::Cancelled, "request cancelled", "");
    if (hop.stopped) {
      result.failure = Failure::Stopped;
      return result;
    }
    if (rc != CURLE_OK) {
      std::string cause = curl_easy_strerror(rc);
      if (errbuf[0] && cause != errbuf) cause += ": " + std::string(errbuf);
      // A stall reaches curl as a callback abort, so its generic text is replaced by the real
      // reason.
      if (hop.stalled) cause = "no data received for " + seconds_text(options.stall_timeout);
      // Tells a broken body from a request that got no answer. A complete head counts even if no
      // body byte came; decide() has not run then, so out.head is empty. A failure while a
      // redirect's body is being read counts as a send failure.
      const bool after_head = hop.head_complete && !hop.redirect;
      Result out = failure(after_head ? Failure::Body : Failure::Send,
                           after_head ? std::string(kBodyText) : send_text(target->url), cause);
      out.head = hop.head;
      return out;
    }
    if (!hop.redirect) return result;

    // Follow the redirect, within the policy.
    const std::string from = target->url;
    // With a limit of 0 the first redirect already fails; with 10, ten are followed and the
    // eleventh fails.
    if (++redirects > options.max_redirects)
      return failure(Failure::Redirect, redirect_text(from), "too many redirects");
    // Has a value here, because decide() sets `redirect` only when a Location header is present.
    const std::optional<std::string> location = hop.header("location");
    std::optional<UrlParts> next = parse_url(*location, &from, &error);
    if (!next) return failure(Failure::Redirect, redirect_text(from), "invalid redirect location: " + error);
    if (!scheme_allowed(next->scheme, options.redirects))
      return failure(Failure::Redirect, redirect_text(from), "redirect to a URL scheme that is not allowed: " + next->url);
    // Once on https a request never goes on in the clear: its body would travel unprotected.
    if (target->scheme == "https" && next->scheme != "https")
      return failure(Failure::Redirect, redirect_text(from), std::string(kHttpsDowngradeCause) + next->url);
    // Credentials belong to the origin they were given for. Ports include the scheme's default, so
    // an explicit 443 on https equals none. The removed headers do not come back if a later hop
    // returns to the first host.
    if (next->scheme != target->scheme || next->host != target->host || next->port != target->port) {
      std::erase_if(headers, [](const Header& hd) {
        const std::string n = lower(hd.name);
        return hd.sensitive || n == "authorization" || n == "cookie" || n == "proxy-authorization";
      });
    }
    // A POST answered with 302 goes on as a GET without its body or the headers describing it;
    // with 307 or 308 it is sent again as it was. HEAD stays HEAD.
    if ((hop.status == 301 || hop.status == 302 || hop.status == 303) && method != "GET" && method != "HEAD") {
      method = "GET";
      body.reset();
      std::erase_if(headers, [](const Header& hd) {
        const std::string n = lower(hd.name);
        return n == "content-type" || n == "content-length" || n == "content-encoding";
      });
    }
    target = std::move(next);
  }
}

Fetched fetch(const Request& request, const Options& options, std::size_t max_body, const std::atomic<bool>* cancel) {
  Fetched out;
  bool too_long = false;
  out.result = send(
      request, options, nullptr,
      [&](std::string_view chunk) {
        // Tested before appending, so the body never exceeds max_body: with a limit of 10 and 8
        // bytes held, a chunk of 2 is taken and a chunk of 3 stops the transfer.
        if (out.body.size() + chunk.size() > max_body) {
          too_long = true;
          return false;
        }
        out.body.append(chunk);
        return true;
      },
      cancel);
  // send() reports a refused chunk as Stopped, with no text, so it is rewritten as a body failure.
  // The partial body is dropped here, while after other failures it stays in out.body.
  if (too_long) {
    out.result.failure = Failure::Body;
    out.result.text = std::string(kBodyText);
    out.result.cause = "response body longer than " + std::to_string(max_body) + " bytes";
    out.body.clear();
  }
  return out;
}

std::string status_text(long code) {
  static constexpr std::pair<long, std::string_view> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
      {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  for (const auto& [c, reason] : kReasons)
    if (c == code) return std::to_string(code) + " " + std::string(reason);
  // A code outside the table still gives readable text: 299 becomes "299 <unknown status code>".
  return std::to_string(code) + " <unknown status code>";
}

}  // namespace tovra::net
