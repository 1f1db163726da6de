#include "http/stream.hpp"

#include <iostream>
#include <memory>

namespace vaelo::server {

void streamJson(httplib::Response& res, std::function<bool(std::string&)> next) {
  res.status = 200;
  auto buffer = std::make_shared<std::string>();
  buffer->reserve(kStreamPiece + (64u << 10));
  // The JSON type with a charset is not one the library compresses, so pieces go out as written.
  res.set_chunked_content_provider(
      "application/json; charset=utf-8",
      [next = std::move(next), buffer, finished = false](size_t, httplib::DataSink& sink) mutable {
        if (finished) return false;
        buffer->clear();
        bool more = false;
        try {
          more = next(*buffer);
        } catch (const std::exception& e) {
          std::cerr << "vaelo-server: a streamed answer failed: " << e.what() << std::endl;
          return false;
        }
        if (!buffer->empty() && !sink.write(buffer->data(), buffer->size())) return false;
        if (!more) {
          finished = true;
          sink.done();
        }
        return true;
      });
}

}  // namespace vaelo::server
