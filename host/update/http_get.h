#pragma once
// Small blocking HTTP(S) GET over libcurl for the updater's two transfers; runs on a worker thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::update {

struct HttpGetOptions {
  std::size_t maxBytes = 1 << 20;
  std::string protocols = "https,http";          // schemes the address may use
  std::string redirectProtocols = "https,http";  // schemes a redirect may lead to
};

struct HttpAnswer {
  long status = 0;
  std::vector<unsigned char> body;
};

// Throws UpdateError when no answer arrives (connection, protocol, size); any status is an answer.
HttpAnswer httpGet(const std::string& url, const HttpGetOptions& options);

// "https://…", or "http://" to the loopback interface (localhost, 127.0.0.0/8, [::1]).
bool isSecureOrLoopback(std::string_view url);

}  // namespace vaelo::update
