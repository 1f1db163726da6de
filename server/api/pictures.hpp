#pragma once
// Pictures (track artwork, vaelo covers, avatars) arrive as a multipart form with one part
// "file", or, from a client that uploaded to storage first, as JSON {blobUrl: <object key>}.
// Either way the bytes must really be a JPEG, PNG, WebP or GIF.
#include "http/context.hpp"

#include <string>
#include <string_view>

namespace vaelo::server {

inline constexpr uint64_t kMaxPictureBytes = 25u << 20;

// Stores the picture of this request and returns its object key.
std::string storePicture(Context& ctx, std::string_view prefix);
// "jpg", "png", "webp", "gif" from the first bytes, or "" when it is none of them.
std::string pictureType(std::string_view head);

}  // namespace vaelo::server
