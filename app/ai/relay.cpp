#include "app/ai/relay.h"

#include <chrono>

#include "app/ai/checks.h"
#include "app/ai/dialect.h"
#include "app/ai/driver.h"
#include "app/ai/http_errors.h"
#include "app/ai/keys.h"
#include "app/ai/models.h"
#include "app/net/http.h"
#include "engine/strict_json.h"

namespace tovra::ai {

namespace {

// The most of an error answer's body kept for its message.
constexpr std::size_t kMaxErrorBody = std::size_t{1} << 20;
// The most of a model-list page read.
constexpr std::size_t kMaxModelsBody = std::size_t{16} << 20;

bool success(long status) { return status >= 200 && status <= 299; }

// The checks and settings every request of the relay starts with.
struct Prepared {
  std::optional<RequestKey> key;
  const Dialect* dialect = nullptr;
  net::Options options;
};

std::optional<std::string> prepare(const RelayContext& context, const std::string& provider,
                                   const std::optional<std::string>& key, const std::string& base_url,
                                   const std::optional<std::string>& proxy, std::chrono::milliseconds total,
                                   Prepared& out) {
  std::string error;
  out.key = resolve_key(*context.secrets, provider, key, &error);
  if (!out.key) return error;
  // A key that could end the header line would let it inject headers of its own.
  if (!safe_header_value(out.key->text())) return std::string(kUnsafeKeyText);
  if (auto bad = validate_base_url(base_url)) return bad;
  const std::string proxy_text = proxy.value_or(std::string());
  if (auto bad = validate_proxy_url(proxy_text)) return bad;
  out.dialect = &dialect_for(provider, base_url);
  out.options.connect_timeout = std::chrono::seconds(kConnectSeconds);
  out.options.total_timeout = total;
  // http base URLs are allowed (local services); a redirect never leaves https (the HTTP layer).
  out.options.redirects = net::RedirectPolicy::HttpOrHttps;
  out.options.proxy = std::string(trim_white_space(proxy_text));
  out.options.extra_ca_file = net::test_ca_file();
  return std::nullopt;
}

net::Header authorization(const RequestKey& key) { return {"authorization", "Bearer " + key.text(), true}; }

}  // namespace

std::string chat_timeout_text(std::chrono::milliseconds limit) {
  const long long seconds = (limit.count() + 999) / 1000;
  return "回复超时：" + std::to_string(seconds) + " 秒内没有接收完，已停止接收；已收到的部分保留在上方";
}

std::optional<std::string> ai_chat(const ChatArgs& args, const RelayContext& context, const EventSink& sink,
                                   const Pace& pace) {
  // This chat's own flag: a cancel of the document sets it; a later chat gets another one.
  const CancelFlag cancel = context.cancels->start(args.doc_id);
  const auto deadline = std::chrono::steady_clock::now() + args.time_limit;
  Prepared p;
  if (auto error = prepare(context, args.provider, args.key, args.base_url, args.proxy, args.time_limit, p))
    return error;
  // Every event waits for room at the receiver first, but not past the deadline: then this
  // event and all after it are dropped and the call ends with the time-out.
  bool timed_out = false;
  const auto on = [&](const AiEvent& e) {
    if (timed_out) return;
    if (pace && !pace(*cancel, deadline)) {
      timed_out = true;
      return;
    }
    sink(e);
  };
  const auto time_out = [&] {
    sink(event::Error{chat_timeout_text(args.time_limit)});
    return std::nullopt;
  };

  ChatRequest request;
  if (args.tool_choice) request.tool_choice = *args.tool_choice;
  request.model = args.model;
  request.messages = &args.messages;
  request.provider = args.provider;
  request.tools = args.tools ? &*args.tools : nullptr;
  request.thinking = args.thinking;
  request.json = args.json;
  request.search = args.search.value_or(true);
  const std::string body = body_text(p.dialect->body(request));

  net::Request http;
  http.method = "POST";
  http.headers.push_back(authorization(*p.key));
  for (auto& [name, value] : p.dialect->stream_headers()) http.headers.push_back({name, value, false});
  http.headers.push_back({"content-type", "application/json", false});
  http.body = body;

  const std::vector<std::string> urls = p.dialect->chat_urls(args.base_url, args.model);
  std::string last_error;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const bool is_last = i + 1 == urls.size();
    http.url = urls[i];
    long status = 0;
    std::string content_type;
    std::string error_body;
    bool emitted = false;
    bool cancelled = false;
    bool next_url = false;  // the service says the model answers at the next chat URL
    std::optional<Driver> driver;

    const auto emit = [&](const AiEvent& e) {
      emitted = true;
      on(e);
    };
    const auto on_head = [&](const net::Head& head) {
      status = head.status;
      content_type = head.header("content-type").value_or(std::string());
      if (success(status)) driver.emplace(*p.dialect, emit);
      return true;
    };
    const auto on_chunk = [&](std::string_view chunk) {
      if (!driver) {
        if (error_body.size() < kMaxErrorBody) error_body.append(chunk.substr(0, kMaxErrorBody - error_body.size()));
        return true;
      }
      if (cancel->load()) {
        cancelled = true;
        return false;
      }
      Flow flow = driver->push(chunk);
      if (timed_out) return false;
      if (std::holds_alternative<flow::Continue>(flow)) return true;
      if (auto* abort = std::get_if<flow::Abort>(&flow)) {
        on(event::Error{abort->message});
      } else if (auto* fail = std::get_if<flow::Fail>(&flow)) {
        last_error = "接口报错：" + fail->message;
        if (!emitted && !is_last && p.dialect->url_mismatch(fail->message))
          next_url = true;
        else
          on(event::Error{last_error});
      }
      return false;
    };

    const net::Result result = net::send(http, p.options, on_head, on_chunk, cancel.get());
    if (cancelled || result.failure == net::Failure::Cancelled) return std::nullopt;  // nothing more is sent
    if (timed_out) return time_out();
    if (result.failure == net::Failure::Stopped) {
      if (next_url) continue;
      return std::nullopt;
    }
    const bool error_status = status != 0 && !success(status);
    // The total time-out of a reply that was streaming reads as the same time-out.
    if (result.failure == net::Failure::Body && driver && std::chrono::steady_clock::now() >= deadline)
      return time_out();
    // An error answer whose body broke off is still reported by its status, without body text.
    if (!result.ok() && !(error_status && result.failure == net::Failure::Body))
      return cancel->load() ? std::nullopt : std::optional<std::string>(transport_error(result));
    if (error_status) {
      const std::string text = result.ok() ? body_as_text(error_body) : std::string();
      last_error = status_error(status, text, content_type);
      if (!is_last && p.dialect->url_mismatch(text)) continue;
      on(event::Error{last_error});
      return std::nullopt;
    }
    driver->finish();
    if (timed_out) return time_out();  // the page had no room for the reply's end in time
    return std::nullopt;
  }
  return std::nullopt;
}

ModelList ai_list_models(const ServiceArgs& args, const RelayContext& context) {
  Prepared p;
  if (auto error = prepare(context, args.provider, args.key, args.base_url, args.proxy, std::chrono::seconds(kShortSeconds), p))
    return {{}, error};
  std::vector<std::string> names;
  for (std::uint32_t page = 1; page <= p.dialect->models_pages(); ++page) {
    net::Request http;
    http.url = p.dialect->models_url(args.base_url, page);
    http.headers.push_back(authorization(*p.key));
    const net::Fetched fetched = net::fetch(http, p.options, kMaxModelsBody);
    if (!fetched.result.ok()) return {{}, transport_error(fetched.result)};
    const long status = fetched.result.head ? fetched.result.head->status : 0;
    if (!success(status)) return {{}, "接口返回 " + net::status_text(status)};
    std::string why;
    const std::optional<nlohmann::json> list = parse_strict_json(fetched.body, &why);
    if (!list) return {{}, why};
    std::vector<std::string> found = p.dialect->parse_models(*list);
    if (found.empty()) break;
    names.insert(names.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return {chat_models(std::move(names)), std::nullopt};
}

std::optional<std::string> ai_test(const ServiceArgs& args, const RelayContext& context) {
  Prepared p;
  if (auto error = prepare(context, args.provider, args.key, args.base_url, args.proxy, std::chrono::seconds(kShortSeconds), p)) return error;
  net::Request http;
  http.method = "POST";
  http.headers.push_back(authorization(*p.key));
  http.headers.push_back({"content-type", "application/json", false});
  http.body = body_text(p.dialect->probe_body(args.model));
  const std::vector<std::string> urls = p.dialect->chat_urls(args.base_url, args.model);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    http.url = urls[i];
    long status = 0;
    std::string content_type;
    std::string error_body;
    const auto on_head = [&](const net::Head& head) {
      status = head.status;
      content_type = head.header("content-type").value_or(std::string());
      return !success(status);  // a success answers at once; its body is not read
    };
    const auto on_chunk = [&](std::string_view chunk) {
      if (error_body.size() < kMaxErrorBody) error_body.append(chunk.substr(0, kMaxErrorBody - error_body.size()));
      return true;
    };
    const net::Result result = net::send(http, p.options, on_head, on_chunk);
    if (success(status)) return std::nullopt;
    // An error answer whose body broke off is still reported by its status, without body text.
    if (!result.ok() && !(status != 0 && result.failure == net::Failure::Body)) return transport_error(result);
    const std::string text = result.ok() ? body_as_text(error_body) : std::string();
    const std::string message = status_error(status, text, content_type);
    if (i + 1 < urls.size() && p.dialect->url_mismatch(text)) continue;
    return message;
  }
  return std::nullopt;
}

void ai_cancel(const std::string& doc_id, const RelayContext& context) { context.cancels->cancel(doc_id); }

}  // namespace tovra::ai
