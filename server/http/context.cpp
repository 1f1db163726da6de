#include "http/context.hpp"

#include "http/error.hpp"
#include "http/json_in.hpp"

#include <memory>

namespace vaelo::server {

const Member& Context::me() const {
  if (!member) throw HttpError(401, "Your connection key is missing or no longer valid.");
  return *member;
}

const std::string& Context::param(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  throw std::logic_error("route has no parameter " + std::string(name));
}

std::optional<std::string> Context::query(std::string_view name) const {
  auto key = std::string(name);
  if (!req.has_param(key)) return std::nullopt;
  return req.get_param_value(key);
}

std::optional<std::string> Context::workspace() const {
  auto v = req.get_header_value("x-vaelo-workspace");
  if (v.empty()) return std::nullopt;
  return v;
}

// Never built from the request: a rebound or forged Host would end up in the links the
// interface follows and hands on.
std::string Context::origin() const { return app.publicOrigin(); }

std::string Context::clientAddress() const {
  const auto& peer = req.remote_addr;
  auto trusted = [&](std::string_view address) {
    for (const auto& proxy : app.http.trustedProxies)
      if (proxy == address) return true;
    return false;
  };
  if (!trusted(peer) || !req.has_header("X-Forwarded-For")) return peer;
  // Each proxy appends the address it was reached from: the first one from the right that is
  // not one of ours is the client.
  std::string chain;
  for (size_t i = 0, n = req.get_header_value_count("X-Forwarded-For"); i < n; ++i)
    chain += (chain.empty() ? "" : ",") + req.get_header_value("X-Forwarded-For", i);
  std::string_view rest = chain;
  while (!rest.empty()) {
    auto comma = rest.rfind(',');
    auto entry = rest.substr(comma == std::string_view::npos ? 0 : comma + 1);
    rest = rest.substr(0, comma == std::string_view::npos ? 0 : comma);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry.empty() || entry.size() > 64) break;
    if (!trusted(entry)) return std::string(entry);
  }
  return peer;
}

bool Context::isMultipart() const {
  return req.get_header_value("Content-Type").rfind("multipart/form-data", 0) == 0;
}

namespace {
// How much of a body over its limit is still read (and dropped) so the refusal reaches the client.
constexpr uint64_t kMaxDrainedBytes = 256u << 20;
}  // namespace

void Context::loadBody(bool allowMultipart) {
  if (!reader_) return;
  if (isMultipart()) {
    if (!allowMultipart) throw HttpError(415, "This request takes a JSON body, not a form.");
    form_.emplace(readMultipart(*reader_, app.objects.tempDir()));
    return;
  }
  bool tooLarge = false;
  uint64_t discarded = 0;
  (*reader_)([&](const char* data, size_t length) {
    if (!tooLarge && rawBody_.size() + length <= kMaxJsonBody) {
      rawBody_.append(data, length);
      return true;
    }
    // Read the rest and drop it: a client that sends its body without asking first only sees
    // the 413 if the connection is not closed under it. A body far over the bound is cut off.
    tooLarge = true;
    rawBody_.clear();
    discarded += length;
    return discarded <= kMaxDrainedBytes;
  });
  if (tooLarge) throw HttpError(413, "The request body is too large (16 MiB at most).");
}

const nlohmann::json& Context::json() {
  if (json_) return *json_;
  if (form_) throw HttpError(415, "This request takes a JSON body, not a form.");
  bool blank = rawBody_.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) {
    json_ = nlohmann::json::object();
    return *json_;
  }
  auto parsed = parseOutsideJson(rawBody_);
  if (parsed.is_discarded()) throw HttpError(400, "The request body is not valid JSON.");
  if (!parsed.is_object()) throw HttpError(400, "The request body must be a JSON object.");
  json_ = std::move(parsed);
  return *json_;
}

MultipartForm& Context::form() {
  if (!form_) throw HttpError(400, "This request needs a multipart form.");
  return *form_;
}

const httplib::ContentReader& Context::reader() const {
  if (!reader_) throw HttpError(400, "This request needs a body.");
  return *reader_;
}

void Context::sendJsonText(std::string body, int status) {
  sendText(std::move(body), "application/json; charset=utf-8", status);
}

void Context::send(const nlohmann::json& body, int status) {
  sendJsonText(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), status);
}

void Context::sendText(std::string body, const std::string& contentType, int status) {
  res.status = status;
  // Through a content provider, so httplib sends it as it is: compressing multi-megabyte
  // track lists on every poll costs more than sending them over loopback.
  auto data = std::make_shared<std::string>(std::move(body));
  sentBody_ = data;
  res.set_content_provider(data->size(), contentType, [data](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(data->data() + offset, length);
  });
}

}  // namespace vaelo::server
