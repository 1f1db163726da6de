// Identity choice, command-line options and page origins.
#include <gtest/gtest.h>

#include "app/host_identity.h"
#include "app/menu_theme.h"
#include "app/options.h"
#include "app/page_origin.h"

using namespace vaelo::host;

TEST(HostIdentity, CalendarOnlyForTheExactCalendarIdentifier) {
  // Only the exact identifier gives the calendar identity, which takes the base name with "
  // calendar" appended and opens calendar.html.
  auto calendar = chooseIdentity("com.example.vaelo.calendar", "com.example.vaelo.calendar", "vaelo");
  EXPECT_TRUE(calendar.calendar);
  EXPECT_EQ(calendar.name, "vaelo calendar");
  EXPECT_EQ(windowAddress(1430, calendar), "http://localhost:1430/calendar.html");

  // A change of letter case, a trailing space, a shorter prefix, the empty string and the base
  // identifier all give the desktop identity at "/".
  for (const char* id : {"com.example.vaelo", "com.example.vaelo.Calendar", "COM.EXAMPLE.VAELO.CALENDAR",
                         "com.example.vaelo.calendar ", "com.example.vaelo.calenda", ""}) {
    auto desktop = chooseIdentity(id, "com.example.vaelo.calendar", "vaelo");
    EXPECT_FALSE(desktop.calendar) << id;
    EXPECT_EQ(desktop.name, "vaelo");
    EXPECT_EQ(windowAddress(1430, desktop), "http://localhost:1430/");
  }
}

TEST(Options, ParsesTheFlagsAndRejectsTheRest) {
  // --port takes its value from the next argument or after "=", and without the flag the port is
  // 0.
  auto r = parseOptions({"--serve-only", "--port", "18000", "--automation"});
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(r.options.serveOnly);
  EXPECT_TRUE(r.options.automation);
  EXPECT_EQ(r.options.port, 18000u);
  EXPECT_EQ(parseOptions({"--port=1431"}).options.port, 1431u);
  EXPECT_EQ(parseOptions({}).options.port, 0u);
  EXPECT_TRUE(parseOptions({"--decompress-documents"}).options.decompressDocuments);
  EXPECT_TRUE(parseOptions({"--licences"}).options.licences);
  EXPECT_EQ(parseOptions({"--desktop-entry", "/opt/v/vaelo"}).options.desktopEntryFor, "/opt/v/vaelo");
  // Refused are a missing value, ports outside 1 to 65535, values that are not plain digits,
  // unknown flags, and a desktop entry that is missing or is a bare name rather than a path
  // starting with "/".
  for (auto bad : std::vector<std::vector<std::string>>{{"--port"},
                                                        {"--port", "0"},
                                                        {"--port", "65536"},
                                                        {"--port", "12ab"},
                                                        {"--port", "-1"},
                                                        {"--fast"},
                                                        {"--desktop-entry"},
                                                        {"--desktop-entry", "vaelo"}})
    EXPECT_TRUE(parseOptions(bad).error) << bad.front() << (bad.size() > 1 ? " " + bad[1] : "");
}

TEST(PageOrigin, NormalisesWebAddresses) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // Scheme and host are lower-cased, leading zeros and the default ports 80 and 443 are dropped,
  // and credentials, path, query and fragment are removed while IPv6 brackets stay. The data, file
  // and about schemes, a non-numeric port and an empty address give the empty origin.
  const Case cases[] = {
      {"http://localhost:1430/", "http://localhost:1430"},
      {"http://localhost:1430/calendar.html?x#y", "http://localhost:1430"},
      {"HTTP://LocalHost:1430", "http://localhost:1430"},
      {"http://localhost:01430/", "http://localhost:1430"},
      {"http://localhost/", "http://localhost"},
      {"http://localhost:80/", "http://localhost"},
      {"https://a.test:443/x", "https://a.test"},
      {"http://user:pw@localhost:1430/", "http://localhost:1430"},
      {"http://[::1]:1430/", "http://[::1]:1430"},
      {"data:text/html,<script>", ""},
      {"file:///etc/passwd", ""},
      {"about:blank", ""},
      {"http://localhost:14x0/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(originOf(c.url), c.origin) << c.url;
  // schemeOf lower-cases the scheme and gives an empty string for a relative address.
  EXPECT_EQ(schemeOf("MailTo:x"), "mailto");
  EXPECT_EQ(schemeOf("/relative"), "");
}

TEST(MenuBarTheme, FollowsTheThemeCookieAsThePageDoes) {
  struct Case {
    std::optional<std::string_view> cookie;
    MenuBarTheme theme;
  };
  // Only the exact lower-case values dark, light and system are taken. An absent, empty,
  // differently cased, padded or percent-encoded cookie gives Dark.
  const Case cases[] = {
      {"dark", MenuBarTheme::Dark},     {"light", MenuBarTheme::Light}, {"system", MenuBarTheme::System},
      {std::nullopt, MenuBarTheme::Dark}, {"", MenuBarTheme::Dark},     {"Light", MenuBarTheme::Dark},
      {"light ", MenuBarTheme::Dark},   {"%22light%22", MenuBarTheme::Dark},
  };
  for (const auto& c : cases) EXPECT_EQ(menuBarTheme(c.cookie), c.theme) << c.cookie.value_or("(none)");
}
