// Addresses must keep their signatures across versions (the interface caches by address), so
// the signer's HMAC must be exactly HMAC-SHA256 of the signed text for secrets of any length.
#include "storage/presign.hpp"
#include "util/util.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vaelo::server;

TEST(Presigner, SignsWithHmacSha256ForShortBlockAndLongSecrets) {
  for (std::string secret : {std::string("short"), std::string(64, 'k'), std::string(131, '\xaa')}) {
    Presigner signer(secret);
    for (std::string name : {std::string(), std::string("Late Night.wav")}) {
      auto path = signer.mediaPath("m1/audio/a.wav", name, 1000);
      auto exp = std::string("1000");
      auto expected = base64Url(hmacSha256(secret, "get\nm1/audio/a.wav\n" + exp + "\n" + name));
      EXPECT_EQ(path.substr(path.find("&sig=") + 5), expected) << secret.size() << " " << name;
      EXPECT_TRUE(signer.verify("get", "m1/audio/a.wav", exp, name, expected, 0));
    }
  }
  // Two signers on one thread keep their own keys.
  Presigner a(std::string(64, 'a')), b(std::string(64, 'b'));
  auto fromA = a.mediaPath("k", "", 1000);
  EXPECT_NE(b.mediaPath("k", "", 1000), fromA);
  EXPECT_EQ(a.mediaPath("k", "", 1000), fromA);
}
