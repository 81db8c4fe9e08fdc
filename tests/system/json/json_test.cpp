#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "system/json/document.h"
#include "system/json/escapes.h"
#include "system/json/query.h"
#include "system/json/traverse.h"
#include "system/json/value.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using Kind = ZORSysJSONKind;

std::string TextOf(const ZORSysJSONBase& value, bool compact = true) {
  VEKUnicodeString text;
  value.Write(text, compact);
  return text.ToUTF8();
}

ZORSysJSONValue Parsed(const char* text) {
  ZORSysJSONValue value;
  EXPECT_EQ(ZORSysJSON{}.ParseInto(value, text), kOk) << text;
  return value;
}

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonWriter, IndentsWithTabs) {
  EXPECT_EQ(TextOf(Parsed(R"({"a":1,"b":[true,null],"c":{}})"), false),
            "{\n\t\"a\":1,\n\t\"b\":[\n\t\ttrue,\n\t\tnull\n\t],\n\t\"c\":{\n\t\t\n\t}\n}");
}

TEST(JsonWriter, WritesWhatPythonReadsBack) {
  std::string controls = "\"/\\é😀";
  for (char c = 1; c < ' '; ++c) controls += c;
  ZORSysJSONArray array;
  for (const double real : {1e20, 0.1, 2.0, -1e-300}) array.Append(real);
  array.Append(std::numeric_limits<std::int64_t>::min());
  array.Append({controls.c_str(), true});
  const ZORSysJSONObject object{{"é", array}};

  const test::TempDir dir;
  test::WriteFile(dir / "check.py", R"(import json, sys
expected = {"é": [1e20, 0.1, 2.0, -1e-300, -2**63, '"/\\é😀' + "".join(map(chr, range(1, 32)))]}
sys.exit(repr(json.load(sys.stdin.buffer)) != repr(expected)))");
  for (const bool compact : {true, false}) {
    test::WriteFile(dir / "text", TextOf(object, compact));
    EXPECT_EQ(test::RunCommand("python3 " + dir / "check.py" + " <" + dir / "text").exit_code, 0);
  }
}

TEST(JsonWriter, ReportsFailuresAndWritesTheRest) {
  ZORSysJSONArray array;
  array.Append(std::numeric_limits<double>::infinity());
  array.Append(1);
  VEKUnicodeString text;
  EXPECT_EQ(array.Write(text, true), kFail);
  EXPECT_EQ(text, "[null,1]");

  const ZORSysJSONArray taken = std::move(array);
  EXPECT_EQ(array.Append(1), nullptr);
  EXPECT_EQ(array.Write(text, true), kNoObject);
}

TEST(JsonValue, AnEscapedStringDecodesAnyNumberOfTimesWhereverItGoes) {
  ZORSysJSONObject object;
  object.Assign("key", {R"(a\n"/)", true});
  const ZORSysJSONValue copy = object.Member("key");
  for (int i = 0; i < 2; ++i) {
    VEKUnicodeString text;
    EXPECT_EQ(copy.GetString(text), kOk);
    EXPECT_EQ(text, R"(a\n"/)");
  }
  EXPECT_EQ(TextOf(copy), R"("a\\n\"\/")");

  char* escaped = nullptr;
  ASSERT_EQ(ZORSysJSONEscape("\0é", 3, &escaped, nullptr), kOk);
  EXPECT_STREQ(escaped, "\\u0000é");
  delete[] escaped;
}

TEST(JsonValue, DecodesUpToABadEscape) {
  const struct {
    const char *stored, *decoded;
    HRESULT result;
  } cases[] = {{R"(\u00E9\ud83d\ude00\t)", "é😀\t", kOk},
               {R"(a\u12)", "au12", kOk},
               {R"(a\u12zz)", "a", kUnexpected},
               {R"(a\qb)", "a", kUnexpected},
               {R"(a\)", "a", kUnexpected}};
  for (const auto& [stored, decoded, result] : cases) {
    VEKUnicodeString text;
    EXPECT_EQ(ZORSysJSONValue{stored}.GetString(text, true), result) << stored;
    EXPECT_EQ(text.ToUTF8(), decoded);
  }
}

TEST(JsonValue, CanBeSetFromAPartOfItself) {
  ZORSysJSONValue value = Parsed(R"({"a":{"b":[[["x"]]]},"a":2})");
  value = value.Member("a");
  value.SetArray(value.Member("b").array());
  value = std::move(*value.array().begin());
  value.array() = std::move(value.array().begin()->array());
  EXPECT_EQ(TextOf(value), R"(["x"])");
  EXPECT_EQ(value.Member("a").kind(), Kind::kNull);
}

TEST(JsonValue, ListsCopiesOfItsMembers) {
  ZORSysJSONValue value = Parsed(R"({"a":1,"a":2})");
  ZORSysJSONPairList& list = value.object().GetList();
  list.GetFirst()->Set(9);
  EXPECT_EQ(TextOf(*list.GetNext()), R"("a":2)");
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(value.Member("a").integer(), 1);
  value.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(JsonReader, IsLenientAboutWordsButNotAboutStructure) {
  const struct {
    std::string text;
    HRESULT result;
    std::string value;
  } cases[] = {{R"( {"é" : "a\n", "" : [ ]} )", kOk, R"({"é":"a\n","":[]})"},
               {"[-5 1e3 1.5E+3 1e abc false]", kOk, "[-5,1000.0,1500.0,1,0,false]"},
               {std::string(64, '1'), kOk, "null"},
               {Nested(1000), kOk, Nested(1000)},
               {Nested(100'000), kNoObject, "null"},
               {"1 2", kNoObject, "1"},
               {"", kNoObject, "null"},
               {"]", kNoObject, "null"},
               {"[1", kFail, "null"},
               {"[1}", kFail, "null"},
               {R"([}"\q")", kNoObject, "null"},
               {"[é]", kNoObject, "null"},
               {"{a:1}", kNoObject, "null"},
               {R"({"a"})", kNoObject, "null"},
               {R"([{"a"},1])", kNoObject, "null"},
               {R"([{"a":1 "b":2},3])", kNoObject, "null"}};
  for (const auto& [text, result, value] : cases) {
    ZORSysJSON document;
    document.SetRoot("earlier");
    EXPECT_EQ(document.Parse(text.c_str()), result) << text.substr(0, 40);
    VEKUnicodeString written;
    EXPECT_EQ(document.ToString(written, true).ToUTF8(), value) << text.substr(0, 40);
  }
}

TEST(JsonReader, RefusesEveryTruncation) {
  const std::string text = R"({"a":[1.5,{"b":"\u00e9\\"}],"c":true})";
  for (std::size_t size = 0; size < text.size(); ++size) {
    EXPECT_TRUE(Failed(ZORSysJSON{}.Parse(text.substr(0, size).c_str()))) << size;
  }
}

// Notes each event as one character, and stops at the chosen one.
struct Recorder : ZORSysJSONTraverseCustom {
  bool Note(char event) {
    events += event;
    return event != stop_at;
  }
  bool OnObjectBegin() override { return Note('{'); }
  bool OnKey(const char* text, std::size_t) override { return Note(*text); }
  bool OnObjectEnd() override { return Note('}'); }
  bool OnArrayBegin() override { return Note('['); }
  bool OnElementBegin() override { return Note('<'); }
  bool OnElementEnd() override { return Note('>'); }
  bool OnArrayEnd() override { return Note(']'); }
  bool OnInteger(std::int64_t value) override { return Note(static_cast<char>('0' + value)); }
  bool OnString(const char* text, std::size_t) override { return Note(*text); }

  char stop_at = 0;
  std::string events;
};

TEST(JsonReader, SendsEventsUntilStopped) {
  const struct {
    char stop_at;
    const char* events;
    HRESULT result;
  } cases[] = {{'}', "[<[<{a1}>]><x>]", kOk},
               {'a', "[<[<{a>>", kNoObject},
               {'1', "[<[<{a1", kNoObject},
               {'>', "[<[<{a1}>>", kNoObject}};
  for (const auto& [stop_at, events, result] : cases) {
    Recorder recorder;
    recorder.stop_at = stop_at;
    EXPECT_EQ(ZORSysJSON{}.Parse(R"([[{"a":1}],"x"])", recorder), result);
    EXPECT_EQ(recorder.events, events);
  }
}

TEST(JsonQuery, FindsTheFirstKeyInsideTheStart) {
  ZORSysJSONQuery query;
  const char* text = R"({"x":{"k":1,"bare"},"k":"é\n","y":[{"k":2.5}],"":true,"z":"v"})";
  ASSERT_EQ(ZORSysJSON{}.ParseForQuery(query, VEKUnicodeString::FromUTF8(text)), kOk);
  EXPECT_EQ(query.GetToken("k").integer, 1);
  EXPECT_EQ(query.GetToken("k", query.FindKey("y")).real, 2.5);
  EXPECT_EQ(query.GetToken("z").string, "v");
  EXPECT_EQ(query.FindKey("z", query.FindKey("x")), nullptr);
  EXPECT_TRUE(query.GetToken("").boolean);
  for (const char* missing : {"bare", "v", "none"})
    EXPECT_EQ(query.GetToken(missing).record, nullptr);

  EXPECT_EQ(ZORSysJSON{}.ParseForQuery(query, R"({"k":1)"), kFail);
  EXPECT_EQ(query.FindKey("k"), nullptr);
  EXPECT_EQ(ZORSysJSON{}.ParseForQuery(query, Nested(100'000).c_str()), kNoObject);
}

TEST(JsonQuery, CursorStepsOverWholeElements) {
  ZORSysJSONQuery query;
  ASSERT_EQ(ZORSysJSON{}.ParseForQuery(query, R"({"a":[1,[2,3],{"b":[]},""],"c":4})"), kOk);
  std::vector<Kind> kinds;
  for (ZORSysJSONCursor cursor{query.GetToken("a")}; cursor.HasMore(); cursor.Step()) {
    kinds.push_back(cursor.Current().kind);
  }
  EXPECT_EQ(kinds, (std::vector{Kind::kInteger, Kind::kArray, Kind::kObject, Kind::kString}));
  for (const char* key : {"b", "c", "none"})
    EXPECT_FALSE(ZORSysJSONCursor{query.GetToken(key)}.HasMore());
}

}  // namespace
