// Members, keys, profile, CORS and the refusals every route shares.
#include "harness.hpp"

#include <gtest/gtest.h>

using vaelo::test::Api;
using vaelo::test::ServerProcess;

// Shares one server process across every test in the suite, so members, usernames and keys made by
// one test stay visible to the rest, and each test signs up its own member names. The server is
// created in SetUpTestSuite and deleted in TearDownTestSuite, so it exists only while the suite's
// tests run.
class AccountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ServerProcess({"--cors-origin", "http://pages.test"}); }
  static void TearDownTestSuite() { delete server; }
  static ServerProcess* server;
};
// Null until SetUpTestSuite runs.
ServerProcess* AccountTest::server = nullptr;

// Takes a member from sign-up to finished onboarding. Before the profile is set up, /api/me
// already answers with the display name given at sign-up, but with no username and onboarded
// false.
TEST_F(AccountTest, NewMemberIsNotOnboardedUntilProfileSetUp) {
  auto key = server->addMember("New Person");
  // rfind with position 0 can only match at the start, so this checks that the issued key begins
  // with the prefix.
  ASSERT_EQ(key.rfind("vaelo_dk_", 0), 0u) << key;
  Api api(server->port(), key);
  auto me = api.get("/api/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"]["onboarded"], false);
  EXPECT_TRUE(me.body["user"]["username"].is_null());
  EXPECT_EQ(me.body["user"]["displayName"], "New Person");

  EXPECT_EQ(api.get("/api/auth/onboarding?username=newbie").body,
            (nlohmann::json{{"valid", true}, {"available", true}}));
  // The input is padded on purpose. The checks below show that "  NewBie " is trimmed and
  // lowercased to "newbie", the display name is trimmed, and a whitespace-only bio is stored as
  // null rather than as an empty string.
  auto done = api.post("/api/auth/onboarding", {{"username", "  NewBie "},
                                                {"displayName", " New "},
                                                {"bio", "  "},
                                                {"avatarColor", "#46553f"},
                                                {"tosAccepted", true}});
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["user"]["username"], "newbie");
  EXPECT_EQ(done.body["user"]["displayName"], "New");
  EXPECT_TRUE(done.body["user"]["bio"].is_null());
  EXPECT_EQ(done.body["user"]["onboarded"], true);

  // Someone else now finds the name taken; its holder still sees it as available.
  Api other(server->port(), server->addMember("Other"));
  EXPECT_EQ(other.get("/api/auth/onboarding?username=newbie").body["available"], false);
  EXPECT_EQ(api.get("/api/auth/onboarding?username=newbie").body["available"], true);
  // Claiming a taken name is refused with 409, which is distinct from the 400 given for malformed
  // input in OnboardingRefusals.
  EXPECT_EQ(other.post("/api/auth/onboarding", {{"username", "newbie"}, {"displayName", "X"}, {"tosAccepted", true}})
                .status,
            409);
}

// Each case breaks one rule in an otherwise valid body: a two-character username, a space in the
// username, a blank display name, terms not accepted, and a username that is a number. Every
// refusal must be 400 and carry a string error.
TEST_F(AccountTest, OnboardingRefusals) {
  Api api(server->port(), server->addMember("Refused"));
  struct Case {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"username", "ab"}, {"displayName", "X"}, {"tosAccepted", true}}, 400},
      {{{"username", "has space"}, {"displayName", "X"}, {"tosAccepted", true}}, 400},
      {{{"username", "fine_name"}, {"displayName", "  "}, {"tosAccepted", true}}, 400},
      {{{"username", "fine_name"}, {"displayName", "X"}, {"tosAccepted", false}}, 400},
      {{{"username", 42}, {"displayName", "X"}, {"tosAccepted", true}}, 400},
  };
  for (const auto& c : cases) {
    auto r = api.post("/api/auth/onboarding", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_TRUE(r.body["error"].is_string()) << r.raw;
  }
  // The availability check answers valid false instead of failing, which shows a hyphen is outside
  // the allowed username characters.
  EXPECT_EQ(api.get("/api/auth/onboarding?username=a-b").body["valid"], false);
}

// Covers three keys: an empty one, one with the right prefix that was never issued, and one of the
// wrong shape. /api/me reports who is signed in, so it answers 200 with a null user. Any other
// route refuses with 401 and an error text.
TEST_F(AccountTest, UnacceptedKeysGetNullUserFromMeAnd401Elsewhere) {
  for (std::string key : {"", "vaelo_dk_notarealkey", "garbage"}) {
    Api api(server->port(), key);
    auto me = api.get("/api/me");
    EXPECT_EQ(me.status, 200);
    ASSERT_TRUE(me.body.contains("user"));
    EXPECT_TRUE(me.body["user"].is_null());
    auto tracks = api.get("/api/features");
    EXPECT_EQ(tracks.status, 401);
    EXPECT_TRUE(tracks.body["error"].is_string());
  }
}

// Settings are merged key by key across PATCHes rather than replaced. The second request adds
// reduceMotion and removes theme by sending null. keyNotation from the first request is left
// untouched.
TEST_F(AccountTest, ProfileSettingsMergeMemberByMember) {
  auto api = server->member("settler");
  auto r = api.patch("/api/me", {{"settings", {{"theme", "light"}, {"keyNotation", "camelot"}}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  r = api.patch("/api/me", {{"bio", "  "}, {"jobTitle", "A&R"}, {"settings", {{"reduceMotion", true}, {"theme", nullptr}}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  const auto& user = r.body["user"];
  EXPECT_EQ(user["settings"], (nlohmann::json{{"keyNotation", "camelot"}, {"reduceMotion", true}}));
  EXPECT_TRUE(user["bio"].is_null());
  EXPECT_EQ(user["jobTitle"], "A&R");

  // The refused updates are a theme outside the allowed values, a non-boolean flag, settings that
  // are not an object, an empty display name, and a numeric bio.
  for (const auto& bad : {nlohmann::json{{"settings", {{"theme", "neon"}}}},
                          nlohmann::json{{"settings", {{"reduceMotion", "yes"}}}},
                          nlohmann::json{{"settings", "dark"}}, nlohmann::json{{"displayName", ""}},
                          nlohmann::json{{"bio", 5}}}) {
    EXPECT_EQ(api.patch("/api/me", bad).status, 400) << bad.dump();
  }
  // Confirms that the refused PATCHes stored nothing, so the earlier settings remain.
  EXPECT_EQ(api.get("/api/me").body["user"]["settings"]["keyNotation"], "camelot");
}

TEST_F(AccountTest, KeysAreShownOnceAndRevocable) {
  auto api = server->member("keyholder");
  // The new key's secret appears only in this creation response.
  auto created = api.post("/api/keys", {{"name", "Desktop app"}});
  ASSERT_EQ(created.status, 200);
  std::string secret = created.body["secret"];
  EXPECT_EQ(secret.rfind("vaelo_dk_", 0), 0u);
  auto list = api.get("/api/keys");
  // The list holds two keys: the one this member was signed up with and the one just created.
  ASSERT_EQ(list.body["keys"].size(), 2u);
  EXPECT_EQ(list.raw.find(secret), std::string::npos);  // never listed again

  Api second(server->port(), secret);
  EXPECT_EQ(second.get("/api/me").body["user"]["username"], "keyholder");
  // Deleting the key makes its secret unrecognised at once. /api/me then falls back to a null user
  // for that secret.
  EXPECT_EQ(api.del("/api/keys/" + created.body["key"]["id"].get<std::string>()).status, 200);
  EXPECT_TRUE(second.get("/api/me").body["user"].is_null());

  auto stranger = server->member("stranger");
  // After the deletion only the member's original key is left, so index 0 is that key.
  auto ownKey = api.get("/api/keys").body["keys"][0]["id"].get<std::string>();
  // Another member deleting this key gets 404, the same answer as for a missing id, so the route
  // does not show that the id exists.
  EXPECT_EQ(stranger.del("/api/keys/" + ownKey).status, 404);
}

// Checks preflight answers for both allowed origins: status 204, the requesting origin echoed
// back, and the requested method and custom header allowed.
TEST_F(AccountTest, CorsForTheProgramsOriginOnly) {
  auto api = server->member("corsy");
  httplib::Client cli("127.0.0.1", server->port());
  for (std::string origin : {"http://localhost:1430", "http://pages.test"}) {
    auto pre = cli.Options("/api/tracks", {{"Origin", origin},
                                          {"Access-Control-Request-Method", "PATCH"},
                                          {"Access-Control-Request-Headers", "authorization,content-type,x-vaelo-workspace"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("x-vaelo-workspace"), std::string::npos);
  }
  auto evil = cli.Options("/api/me", {{"Origin", "http://evil.test"}, {"Access-Control-Request-Method", "GET"}});
  // get_header_value returns an empty string when the header is absent, so this checks that an
  // unlisted origin gets no Allow-Origin header at all.
  EXPECT_EQ(evil->get_header_value("Access-Control-Allow-Origin"), "");
  // Errors carry the header too, so the page can read their text.
  auto denied = cli.Get("/api/features", {{"Origin", "http://localhost:1430"}});
  EXPECT_EQ(denied->status, 401);
  EXPECT_EQ(denied->get_header_value("Access-Control-Allow-Origin"), "http://localhost:1430");
}

// Each body is sent to a real JSON route. Malformed JSON, a top-level array and a top-level string
// get 400 because an object is needed. 17 << 20 spaces (17 MiB) plus "{}" gets 413. A multipart
// body gets 415. Every refusal must still be a JSON object with a string error.
TEST_F(AccountTest, MalformedBodiesAreClear4xx) {
  auto api = server->member("bodies");
  struct Case {
    std::string body;
    std::string type;
    int status;
  } cases[] = {
      {"{not json", "application/json", 400},
      {"[1,2]", "application/json", 400},
      {"\"text\"", "application/json", 400},
      {std::string(17 << 20, ' ') + "{}", "application/json", 413},
      {"--x\r\nbroken", "multipart/form-data; boundary=x", 415},
  };
  for (const auto& c : cases) {
    auto r = api.send("PATCH", "/api/me", c.body, c.type);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 20);
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << r.raw.substr(0, 200);
  }
  // An unknown path gets 404, while PUT on a path that exists for other methods gets 405.
  EXPECT_EQ(api.get("/api/nothing-here").status, 404);
  EXPECT_EQ(api.send("PUT", "/api/me", "{}", "application/json").status, 405);
}

// Reads the feature flags, then sends feedback as multipart with two screenshots. Each part is
// given as name, content, filename and type, with an empty filename and type for plain fields.
TEST_F(AccountTest, FeaturesAndFeedback) {
  auto api = server->member("reporter");
  auto f = api.get("/api/features");
  ASSERT_EQ(f.status, 200);
  EXPECT_EQ(f.body["features"]["uploads"], true);
  EXPECT_EQ(f.body["features"]["stratosphere"], false);

  auto png = vaelo::test::tinyPng();
  auto ok = api.multipart("/api/feedback", {{"subject", "Crash", "", ""},
                                            {"message", "It broke", "", ""},
                                            {"path", "/index.html", "", ""},
                                            {"image", png, "a.png", "image/png"},
                                            {"image", png, "b.png", "image/png"}});
  EXPECT_EQ(ok.status, 200) << ok.raw;
  // A whitespace-only subject counts as missing, so the request is refused.
  EXPECT_EQ(api.multipart("/api/feedback", {{"subject", " ", "", ""}, {"message", "x", "", ""}}).status, 400);
  // Any picture type is kept as given: screenshot tools make BMP, HEIC, TIFF …
  std::string bmp = "BM" + std::string(60, '\0');
  // Sends two images with different declared types in one request. The 200 shows that neither is
  // refused for its type or its bytes.
  EXPECT_EQ(api.multipart("/api/feedback", {{"subject", "s", "", ""},
                                            {"message", "m", "", ""},
                                            {"image", bmp, "shot.bmp", "image/bmp"},
                                            {"image", "ftypheic....", "shot.heic", "image/heic"}})
                .status,
            200);
}
