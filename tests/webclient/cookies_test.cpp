#include "webclient/cookies/cookies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "webclient/cookies/cookie.h"
#include "webclient/cookies/cookie_files.h"
#include "webclient/results.h"

namespace {

HRESULT Store(const char* url, const std::string& text) {
  return ZORSysSetCookie(url, text.c_str(), http::kCookieFromResponse);
}

std::string Text(const char* url, unsigned flags = http::kCookieHeader,
                 const char* name = nullptr) {
  return http::CookieText(url, name, flags).value_or("");
}

TEST(Cookies, GoOnlyWhereTheyBelong) {
  const struct {
    const char *origin, *cookie, *url;
    bool is_sent;
  } cases[] = {
      {"https://H.test/app/page", "a=1", "http://h.test:81/app?x", true},
      {"https://h.test/app/page", "a=1", "https://h.test/apple", false},
      {"https://h.test/app/page", "a=1;Path=/", "https://h.test", true},
      {"https://h.test/", "a=1", "https://sub.h.test/", false},
      {"https://az.test/", "a=1", "https://c0.test/", false},
      {"https://w.h.test/", "a=1; Domain=.H.test", "https://x.y.h.test/", true},
      {"https://w.h.test/", "a=1; Domain=h.test", "https://evilh.test/", false},
      {"https://evilh.test/", "a=1; Domain=h.test", "https://h.test/", false},
      {"https://h.test/", "a=1; Domain=test", "https://other.test/", false},
      {"https://10.0.0.1/", "a=1; Domain=0.0.1", "https://11.0.0.1/", false},
      {"https://h.test/", "a=1; Path=/secure; SECURE", "wss://h.test/secure", true},
      {"https://h.test/", "a=1; Path=/secure; SECURE", "ws://h.test/secure", false},
      {"https://h.test/", "a=1\nX: 1", "https://h.test/", false},
      {"https://h.test/", "a=1; x=expires=Thu, 01 Jan 1970 00:00:00 GMT", "https://h.test/", true},
  };
  for (const auto& [origin, cookie, url, is_sent] : cases) {
    VEKSysBurnCookies();
    EXPECT_EQ(Store(origin, cookie), kOk) << cookie;
    EXPECT_EQ(Text(url), is_sent ? "Cookie: a=1\r\n" : "") << cookie << " to " << url;
  }
}

TEST(Cookies, AreReplacedAndRemovedByTheirNamesakes) {
  const std::pair<const char*, const char*> cases[] = {
      {" a = 2 ; Expires=Fri, 01-Jan-2100 00:00:00 GMT", "Cookie: a=2\r\n"},
      {"a=", ""},
      {"a=2; delete", ""},
      {"a=2; Expires=\"Thu, 01 Jan 1970 00:00:00 GMT\"", ""},
      {"a=2; Secure", "Cookie: a=1\r\n"},
      {"a", "Cookie: a=1\r\n"},
  };
  for (const auto& [cookie, expected] : cases) {
    Store("http://h.test/", "a=1");
    const bool is_refused = std::string_view{expected}.ends_with("a=1\r\n");
    EXPECT_EQ(Store("http://h.test/", cookie), is_refused ? kFail : kOk) << cookie;
    EXPECT_EQ(Text("http://h.test/"), expected) << cookie;
  }
}

TEST(Cookies, ExpireInUniversalTime) {
  setenv("TZ", "EAST-9", 1);
  tzset();
  constexpr long kStartOf2001 = 978'307'200;
  const long before = std::time(nullptr);
  const long remaining = IsCookieTimeExpired("Mon, 01 Jan 2001 00:00:00 GMT");
  EXPECT_LE(remaining, kStartOf2001 - before);
  EXPECT_GE(remaining, kStartOf2001 - std::time(nullptr));
}

TEST(Cookies, AreLaidOutAsTheFlagsSay) {
  const char* const url = "http://h.test/";
  ASSERT_EQ(Store(url, "Set-Cookie: CAS=1\r\nSet-Cookie: b=2\r\n"), kOk);
  EXPECT_EQ(Text(url, 0), "CAS=1; Path=/; b=2; Path=/");
  EXPECT_EQ(Text(url, 1), "Cookie: CAS=1; b=2\r\n");
  EXPECT_EQ(Text(url, 2), "CAS=1; Path=/\r\nCookie: b=2; Path=/\r\n");
  EXPECT_EQ(Text(url, 3), "Cookie: CAS=1\r\nCookie: b=2\r\n");
  EXPECT_EQ(Text(url, 0, "b"), "b=2; Path=/");
  char* text = nullptr;
  EXPECT_EQ(ZORSysGetCookie(url, "CASTGC", &text, 0), http::kNoCookie);
}

TEST(Cookies, AreSavedForTheirOwnerOnly) {
  namespace fs = std::filesystem;
  const test::TempDir folder;
  setenv("QMB_QTX_JSESSION_DIR", folder.path().c_str(), 1);
  Store("http://h.test/", "a=1");
  EXPECT_EQ(SavCookies("../out", "http://h.test/"), kInvalidArgument);
  ASSERT_EQ(SavCookies("L", "http://h.test/"), kOk);
  ASSERT_EQ(SavCookies("L", "http://h.test/"), kOk);

  char base[32];
  std::snprintf(base, sizeof base, "%05d_0002_L", getpid());
  EXPECT_EQ(test::ReadFile(folder / base + "_URL.txt"), "http://h.test/");
  EXPECT_EQ(test::ReadFile(folder / base + "_COOKIES.txt"), "a=1; Path=/\r\n");
  EXPECT_EQ(fs::status(folder / base + "_COOKIES.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  const test::ScopedFileSizeLimit full_disk{4};
  EXPECT_EQ(SavCookies("L", "http://h.test/"), kFail);
}

}  // namespace
