#include "app.hpp"

namespace vaelo::server {

App::App(ServiceConfig service, HttpConfig http) : Service(std::move(service)), http(std::move(http)) {}

bool App::loopbackOnly() const {
  const auto& a = http.listen;
  return a == "127.0.0.1" || a == "localhost" || a == "::1" || a.rfind("127.", 0) == 0;
}

}  // namespace vaelo::server
