// minisign verification against signatures made by the minisign tool.
#include <gtest/gtest.h>

#include "update/minisign.h"
#include "update/update_error.h"
#include "update_test_support.h"

using namespace vaelo::update;
using namespace vaelo::testing;

namespace {

// Each test gets a fresh temporary folder, a new key pair in its keys subfolder and a 100011-byte
// file on disk to sign; dir is declared first because keys and file are built from it.
class SignatureTest : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignKeys keys{dir / "keys"};
  fs::path file = dir / "release.tar.gz";
  std::string content = std::string(100000, 'x') + "the archive";

  // The file must exist before any test calls keys.sign, which hands its path to the minisign
  // tool.
  void SetUp() override { writeText(file, content); }

  // Turns the outcome into one string, "ok" or the UpdateError message, so each case is a single
  // EXPECT_EQ; key and signature are parsed from the base64 of their whole files inside the try,
  // so malformed input comes back as a message too.
  std::string verify(const std::string& signatureBase64, const std::string& data, const std::string& keyBase64) {
    try {
      verifyMinisign(MinisignPublicKey::fromBase64File(keyBase64), MinisignSignature::fromBase64File(signatureBase64),
                     std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
      return "ok";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }
};

}  // namespace

TEST_F(SignatureTest, BothSignatureFormsVerify) {
  // Pins the length of the base64 form of the whole .pub file as the tool writes it.
  EXPECT_EQ(keys.publicBase64().size(), 152u);
  EXPECT_EQ(verify(keys.sign(file), content, keys.publicBase64()), "ok");
  EXPECT_EQ(verify(keys.sign(file, /*legacy=*/true), content, keys.publicBase64()), "ok");
}

TEST_F(SignatureTest, AlteredDataFailsInBothForms) {
  std::string tampered = content;
  // Flips the lowest bit of one 'x' byte, so only the checked data differs from what was signed on
  // disk.
  tampered[500] ^= 1;
  EXPECT_EQ(verify(keys.sign(file), tampered, keys.publicBase64()),
            "the update signature does not match the downloaded archive");
  EXPECT_EQ(verify(keys.sign(file, true), tampered, keys.publicBase64()),
            "the update signature does not match the downloaded archive");
}

TEST_F(SignatureTest, AnotherKeyIsRefusedByItsId) {
  // A second pair in its own folder under its own file names; its signature is well formed but
  // carries the other key's id.
  MinisignKeys other(dir / "other", "other");
  EXPECT_EQ(verify(other.sign(file), content, keys.publicBase64()), "the update was signed with a different key");
}

TEST_F(SignatureTest, AlteredTrustedCommentIsRefused) {
  keys.sign(file);
  std::string text = readText(dir / "release.tar.gz.minisig");
  // The + 1 moves past the newline to the start of the trusted comment line.
  auto at = text.find("\ntrusted comment: ") + 1;
  ASSERT_NE(at, std::string::npos);
  // 17 is the length of "trusted comment: ", so the x goes in at the start of the comment text
  // while the signature lines stay untouched.
  text.insert(at + 17, "x");
  writeText(dir / "edited.minisig", text);
  EXPECT_EQ(verify(base64File(dir / "edited.minisig"), content, keys.publicBase64()),
            "the trusted comment of the update signature has been altered");
}

TEST_F(SignatureTest, MalformedKeysAndSignaturesAreErrors) {
  std::string good = keys.sign(file);
  EXPECT_EQ(verify(good, content, ""), "the update public key is malformed");
  EXPECT_EQ(verify(good, content, "not base64!"), "the update public key is malformed");
  // Valid base64, but of the archive rather than of a key file.
  EXPECT_EQ(verify(good, content, base64File(file)), "the update public key is malformed");
  EXPECT_EQ(verify("", content, keys.publicBase64()), "the update signature is malformed");
  // A well-formed key file in the signature's place is still refused.
  EXPECT_EQ(verify(keys.publicBase64(), content, keys.publicBase64()), "the update signature is malformed");
  // Dropping the last 8 base64 characters cuts the signature file short.
  EXPECT_EQ(verify(good.substr(0, good.size() - 8), content, keys.publicBase64()), "the update signature is malformed");
}
