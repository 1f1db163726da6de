#pragma once
// One request as a handler sees it: the member, path parameters, the parsed body, and the
// ways to answer. Answers are JSON objects wrapped in their named field ({"track": …});
// refusals are thrown as HttpError and reach the client as {"error": "…"}.
#include "app.hpp"
#include "domain/fields.hpp"
#include "http/multipart.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaelo::server {

inline constexpr size_t kMaxJsonBody = 16u << 20;  // 16 MiB

using Params = std::vector<std::pair<std::string, std::string>>;

class Context {
 public:
  Context(App& app, const httplib::Request& req, httplib::Response& res, Params params,
          const httplib::ContentReader* reader)
      : app(app), req(req), res(res), params_(std::move(params)), reader_(reader) {}

  App& app;
  const httplib::Request& req;
  httplib::Response& res;
  std::optional<Member> member;  // set on authorised routes

  const Member& me() const;  // the member; throws 401 when the route had none
  const std::string& param(std::string_view name) const;
  std::optional<std::string> query(std::string_view name) const;
  // The selected workspace header, when the interface sent one.
  std::optional<std::string> workspace() const;
  // The server's public origin, for absolute addresses in answers.
  std::string origin() const;
  // The client's address: the peer's, or what a trusted proxy reports in X-Forwarded-For.
  std::string clientAddress() const;

  bool isMultipart() const;
  const nlohmann::json& json();  // the JSON body ({} when there is none); 400 when malformed
  Fields fields() { return Fields(json()); }
  // The body of a create or registration: optional members given as null count as absent.
  Fields createFields() { return Fields(json(), true); }
  MultipartForm& form();          // multipart routes only
  const httplib::ContentReader& reader() const;  // stream routes only

  void send(const nlohmann::json& body, int status = 200);
  void sendJsonText(std::string body, int status = 200);
  void sendText(std::string body, const std::string& contentType, int status = 200);
  void ok() { send({{"ok", true}}); }

  // Called by the server before the handler runs.
  void loadBody(bool allowMultipart);
  // The body of the last send (none when the handler answered otherwise).
  const std::shared_ptr<std::string>& sentBody() const { return sentBody_; }

 private:
  Params params_;
  const httplib::ContentReader* reader_;
  std::string rawBody_;
  std::optional<nlohmann::json> json_;
  std::optional<MultipartForm> form_;
  std::shared_ptr<std::string> sentBody_;
};

}  // namespace vaelo::server
