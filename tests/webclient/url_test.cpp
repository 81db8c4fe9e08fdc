#include "webclient/protocol/url.h"

#include <gtest/gtest.h>

#include "system/strings/unicode_string.h"
#include "webclient/constants.h"
#include "webclient/protocol/headers.h"
#include "webclient/protocol/url_coding.h"
#include "webclient/results.h"

namespace {

TEST(Url, SplitsAtTheFirstEndOfTheAuthority) {
  const struct {
    const char *url, *parts;
  } cases[] = {
      {"http://U:p@h:8080/a/b?q#f", "U|p|h|8080|/a/b|?q#f"},
      {"https://h", "||h|443||"},
      {"http://a:80?x@b/", "||a|80||?x@b/"},
      {"http://a#@b/", "||a|80||#@b/"},
      {"http://h/a@b", "||h|80|/a@b|"},
      {"http://u:p@ss@h/", "u|p@ss|h|80|/|"},
      {"http://[::1]:81/", "||[::1]|81|/|"},
  };
  for (const auto& [url, expected] : cases) {
    http::UrlParts p;
    ASSERT_EQ(http::SplitUrl(url, p), kOk) << url;
    std::ostringstream parts;
    parts << p.user << '|' << p.password << '|' << p.host << '|' << p.port << '|' << p.path << '|'
          << p.extra;
    EXPECT_EQ(parts.str(), expected);
  }
  const std::pair<const char*, HRESULT> refused[] = {
      {"h/a", kInvalidArgument}, {"http://u@h/a:b", http::kInvalidUrl},
      {"http://h:99999/", -1},   {"http://h:00000080/", -1},
      {"http://h:-1/", -1},      {"http://[::1]x80/", -1}};
  for (const auto& [url, code] : refused) {
    VEKSysURL record;
    EXPECT_EQ(ZORSysCrackUrl(url, 0, 0, &record), code) << url;
  }
}

TEST(Url, FillsEachComponentAsAsked) {
  const char* const url = "https://user:secret@host/long/path?q";
  char host[5], path[4] = "old";
  VEKSysURL record{.host = host, .hostLength = 5, .userLength = 1, .path = path, .pathLength = 4};
  ASSERT_EQ(ZORSysCrackUrl(url, 0, 0, &record), kOk);
  EXPECT_STREQ(host, "host");
  EXPECT_EQ(record.user, url + 8);
  EXPECT_EQ(record.userLength, 4u);
  EXPECT_EQ(record.password, nullptr);
  EXPECT_EQ(record.passwordLength, 6u);
  EXPECT_STREQ(path, "old");
  EXPECT_EQ(record.pathLength, 4u);
  EXPECT_EQ(record.schemeKind, kSchemeHttps);
}

TEST(Url, ResolvesTheExamplesOfRfc3986) {
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},
      {"..", "http://a/b/"},
      {"../../../g", "http://a/g"},
      {"g..", "http://a/b/c/g.."},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
  };
  http::UrlParts base;
  http::SplitUrl("http://a/b/c/d;p?q", base);
  for (const auto& [reference, url] : cases)
    EXPECT_EQ(http::ResolveReference(base, reference), url);
  http::SplitUrl("http://a", base);
  EXPECT_EQ(http::ResolveReference(base, ".evil"), "http://a/.evil");
}

TEST(Url, TidiesWithoutChangingTheServerOrTheCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://Us:Pw@Host:80/A/b/../C", "http://Us:Pw@host/A/C"},
      {"https://h:443", "https://h"},
      {"https://h:80/", "https://h:80/"},
      {"http://a/../b/", "http://a/b/"},
      {"http://h/a../b?c/../d", "http://h/a../b?c/../d"},
      {"http://h/?r=Vazu%20Request", "http://h/?r=Vazu+Request"},
  };
  for (const auto& [given, expected] : cases) {
    std::string url = given, result;
    ASSERT_EQ(PreModificationOnUrl(url), kOk);
    ASSERT_EQ(ManageRelativePath(url, result), kOk);
    EXPECT_EQ(result, expected);
  }
}

TEST(UrlCoding, EscapesEachZoneByItsOwnRule) {
  const struct {
    const char* url;
    unsigned mode;
    const char* coded;
  } cases[] = {
      {"http://h/a b%20?c d%20=/?#e f#", http::kDefaultUrlCoding,
       "http://h/a%20b%2520?c%20d%20=%2F%3F#e%20f%23"},
      {"http://h/a b?c d#e f", http::kEncodeUrl | http::kEscapePath, "http://h/a%20b?c d#e f"},
      {"ws://h/?a=b.", http::kDefaultUrlCoding | http::kEscapeMarks, "ws://h/?a%3Db%2E"},
      {"http://h/a+%41%2f", http::kDecodeUrl, "http://h/a A/"},
      {"http://h/%4", http::kDecodeUrl, nullptr},
      {"ftp://h/", http::kDefaultUrlCoding, nullptr},
  };
  for (const auto& [url, mode, coded] : cases) {
    char* out = nullptr;
    EXPECT_EQ(Succeeded(ZORSysCodeUrl(url, &out, mode)), coded != nullptr) << url;
    EXPECT_STREQ(std::unique_ptr<char[]>{out}.get(), coded);
  }

  VEKUnicodeString component;
  ASSERT_EQ(ZOREncodeURIComponent(VEKUnicodeString::FromUTF8(" /é~"), component, 0), kOk);
  EXPECT_STREQ(component.ConvertToChar(), "%20%2F%C3%A9~");
  char* decoded = nullptr;
  ASSERT_EQ(VEKSysDecodeUrlParam("%2F+%4", &decoded, 0), kOk);
  EXPECT_STREQ(std::unique_ptr<char[]>{decoded}.get(), "/+%4");
}

TEST(Headers, JoinOnlyALineOfTheSameName) {
  const struct {
    const char* text;
    unsigned mode;
    HRESULT code;
    const char* tail;
  } cases[] = {
      {"A: 2\r\nB: 3\r\nX-A: 4\r\nB: 5\r\n", http::kJoinWithComma, kOk,
       "X-A: 0, 4\r\nA: 1, 2\r\nB: 3\r\nB: 5\r\n"},
      {"A: 2\r\n", http::kJoinWithSemicolon, kOk, "X-A: 0\r\nA: 1; 2\r\n"},
      {"B: 2\r\nC: 3\r\n\r\nbody", http::kJoinWithComma, kOk, "X-A: 0\r\nA: 1\r\nB: 2\r\nC: 3\r\n"},
      {"B: 2", http::kJoinWithComma, kInvalidArgument, "X-A: 0\r\nA: 1\r\n"},
      {"B 2\r\n", http::kJoinWithComma, http::kInvalidHeader, "X-A: 0\r\nA: 1\r\n"},
      {"B: 2\r\n", 0, http::kInvalidHeaderMode, "X-A: 0\r\nA: 1\r\n"},
  };
  const std::string request_line = "GET /A:B: HTTP/1.1\r\n";
  for (const auto& [text, mode, code, tail] : cases) {
    std::string block = request_line + "X-A: 0\r\nA: 1\r\n";
    EXPECT_EQ(http::AddHeaders(text, mode, block), code) << text;
    EXPECT_EQ(block, request_line + tail);
  }
}

}  // namespace
