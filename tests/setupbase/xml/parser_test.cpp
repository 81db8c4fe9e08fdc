#include "setupbase/xml/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "setupbase/xml/outputter.h"
#include "tests/support/cases.h"
#include "tests/support/files.h"

namespace XML {
namespace {

using namespace std::string_literals;
using testing::StrEq;
using testing::ThrowsMessage;

std::unique_ptr<Document> Parse(const std::string& text) {
  std::istringstream input{text};
  return Parser{input}.Parse();
}

// The nodes in a notation that shows their bounds: name(attribute=value)[content], 'text', #note#.
std::string Describe(const std::list<std::shared_ptr<Content>>& content) {
  std::string out;
  for (const auto& node : content) {
    if (const auto text = std::dynamic_pointer_cast<Text>(node)) {
      out += "'" + text->GetText() + "'";
    } else if (const auto comment = std::dynamic_pointer_cast<Comment>(node)) {
      out += "#" + comment->GetComment() + "#";
    } else {
      const auto& element = dynamic_cast<const Element&>(*node);
      out += element.GetName();
      for (const auto& [name, value] : element.attributes()) out += "(" + name + "=" + value + ")";
      out += "[" + Describe(element.GetContent()) + "]";
    }
  }
  return out;
}

TEST(XmlParser, BuildsTheTree) {
  const test::TextCase cases[] = {
      {"", ""},
      {"<?xml version='1.0'?>\n", ""},
      {"\xEF\xBB\xBF<?xml a?><?xml b>?>\n<!DOCTYPE a><a/>\r\n", "a[]"},
      {"<a>\n  <b-1.x/>\n  <_\xC3\xA9 />\n</a >", "a[b-1.x[]_\xC3\xA9[]]"},
      {"<a> x &lt; y > <b/>z</a>", "a[' x < y > 'b[]'z']"},
      {"<a>&quot;&apos;&amp;amp;&gt;</a>", "a['\"'&amp;>']"},
      {"<a>&#65;&#x41;&#xe9;&#x20AC;&#x10FFFF;</a>", "a['AA\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF']"},
      {"<a>&#32; </a>", "a[]"},
      {"<a x = \"1\"y='\"' x=\"'&lt;&#10;\n\t\" z=''/>", "a(x=1)(y=\")(x='<\n\n\t)(z=)[]"},
      {"<!--1--><a><!-->-<b>---></a><!---->", "#1#a[#>-<b>-#]##"},
      {"<a><![CDATA[gone]]><![CDATA[cut>rest]]></a>", "a['rest]]>']"},
  };
  test::ExpectEach(cases, [](const char* text) { return Describe(Parse(text)->GetContent()); });
  EXPECT_EQ(Parse("<!-- only -->")->GetRootElement(), nullptr);
  EXPECT_EQ(Parse("<!-- first --><a/>")->GetRootElement()->GetName(), "a");
}

TEST(XmlParser, NamesTheFaultAndItsLine) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"<a x='1\n", "Unexpected end of file (line 2)"},
      {"<a/><!-- open\n--", "Unexpected end of file (line 2)"},
      {"<a/><?open >", "Unexpected end of file (line 1)"},
      {"<a/><!open", "Unexpected end of file (line 1)"},
      {"<a>\n\n&nbsp;</a>", "Unknown reference starting with n (line 3)"},
      {"<a/>&lt;", "Unknown reference starting with l (line 1)"},
      {"<a>&#X41;</a>", "Unexpected character 'X' found in character reference (line 1)"},
      {"<a>&#6a;</a>", "Unexpected character 'a' found in character reference (line 1)"},
      {"<a>&#0;</a>", "Unexpected character ';' found in character reference (line 1)"},
      {"&amp;<a/>", "Text found outside of the root Element (line 1)"},
      {"<a/>\nx", "Text found outside of the root Element (line 2)"},
      {"<!--\n--><?\n?><!\n><\na/>", "Malformed opening tag (line 4)"},
      {"<\xB7/>", "Malformed opening tag (line 1)"},
      {"<a x='\n'\ny/>", "Malformed attribute: y (line 3)"},
      {"<a x=1/>", "Opening delimiter not found for attribute x (line 1)"},
      {"<a x='1>\n<b/>", "Closing delimiter not found for attribute x (line 2)"},
      {"<n:a/>", "Malformed opening tag: n. Missing closing > (line 1)"},
      {"<a/ >", "Malformed opening tag: a. Missing closing > (line 1)"},
      {"<a/><b/>", "Unexpected opening tag b after end of XML tree (line 1)"},
      {"<a></ a>", "Malformed closing tag (line 1)"},
      {"<a></a b>", "Malformed closing tag: a (line 1)"},
      {"</a>", "Closing tag for a is not open (line 1)"},
      {"<a><b></a>", "Unexpected closing tag: a instead of b (line 1)"},
      {"<a><b>\n", "Not all opened tags are closed (2 remaining) (line 2)"},
      {"<a/> \0\0"s, "Buffer too long. Make sure the file was opened in binary mode (line 1)"},
  };
  for (const auto& row : cases) {
    EXPECT_THAT([&] { Parse(row.text); }, ThrowsMessage<Exception>(StrEq(row.message + "\n")))
        << row.text;
  }
}

TEST(XmlParser, RefusesReferencesBeyondTheLastCodePoint) {
  for (const char* text : {"<a>&#x110000;</a>", "<a>&#4294967361;</a>"}) {
    EXPECT_THAT([&] { Parse(text); },
                ThrowsMessage<std::range_error>(StrEq("wstring_convert::to_bytes")));
  }
}

TEST(XmlParser, NoTruncatedFileYieldsARoot) {
  const std::string whole = "<?xml v?><!--c--><a x=\"&#x41;&amp;\" y='2'>t&lt;<b/><!--d--></a>";
  for (std::size_t length = 0; length < whole.size(); ++length) {
    try {
      EXPECT_EQ(Parse(whole.substr(0, length))->GetRootElement(), nullptr) << length;
    } catch (const Exception&) {
    }
  }
}

TEST(XmlParser, AcceptsNoTreeTooDeepToHandle) {
  const auto nested = [](std::size_t depth) {
    std::string opening, closing;
    for (; depth > 0; --depth) opening += "<a>", closing += "</a>";
    return opening + closing;
  };
  Outputter outputter;
  outputter.SetIndent("");
  const auto deepest = Parse(nested(Parser::kMaxDepth))->GetRootElement()->CloneElement();
  EXPECT_THAT(outputter.ToString(*deepest), testing::HasSubstr("<a/>"));
  EXPECT_THAT([&] { Parse(nested(Parser::kMaxDepth + 1)); },
              ThrowsMessage<Exception>(StrEq("Malformed opening tag (line 1)\n")));
}

TEST(XmlParser, RefusesStreamsItCannotReadWhole) {
  struct Unseekable : std::streambuf {
    int_type underflow() override { return '<'; }
  } pipe_buffer;
  const test::TempDir dir;
  std::ifstream missing{dir / "missing"};
  std::ifstream folder{dir.path()};
  std::istream pipe{&pipe_buffer};
  for (std::istream* input : std::initializer_list<std::istream*>{&missing, &folder, &pipe}) {
    EXPECT_THAT([&] { Parser{*input}; },
                ThrowsMessage<std::runtime_error>(StrEq("Cannot read XML data")));
  }
}

}  // namespace
}  // namespace XML
