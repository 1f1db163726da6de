/*
 * Compresses a byte string in one call into a buffer sized by Brotli's own worst-case bound, then
 * trims the buffer to the bytes actually written.
 */
#pragma once
// Brotli at its strongest setting, as the document table stores documents.
#include <brotli/encode.h>

#include <stdexcept>
#include <string>

namespace vaelo::host::tools {

inline std::string brotliCompress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  // `size` goes in as the buffer's capacity and comes back as the compressed length.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

}  // namespace vaelo::host::tools
