#include "setupbase/xml/outputter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "setupbase/xml/parser.h"
#include "tests/support/cases.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace XML {
namespace {

std::unique_ptr<Document> Parse(const std::string& text) {
  std::istringstream input{text};
  return Parser{input}.Parse();
}

TEST(XmlOutputter, LaysOutTheTree) {
  const test::TextCase cases[] = {
      {"<a></a>", "\n<a/>"},
      {"<a><b><c/></b><!--n--></a>", "\n<a>\n  <b>\n    <c/>\n  </b>\n  <!--n-->\n</a>"},
      {"<a><b> t </b><c/></a>", "\n<a>\n  <b> t </b>\n  <c/>\n</a>"},
      {"<a>x<b>y</b>z</a>", "\n<a>x<b>y</b>z</a>"},
      {"<a><!--\nlines\n--></a>", "\n<a>\n  <!--\nlines\n  -->\n</a>"},
      {"<a xb='' \xC3\xA9='' x='2' x-y='' x='1'/>",
       "\n<a x-y=\"\" x=\"1\" x=\"2\" xb=\"\" \xC3\xA9=\"\"/>"},
  };
  Outputter outputter;
  test::ExpectEach(cases, [&outputter](const char* source) {
    return outputter.ToString(*Parse(source)->GetRootElement());
  });

  Element blank{"a"};
  blank.AddChild(Text::Create(" \t"));
  EXPECT_EQ(outputter.ToString(blank), "\n<a>\n</a>");
}

TEST(XmlOutputter, WritesADocumentWithItsCommentsAndTheChosenIndent) {
  Outputter outputter;
  outputter.SetIndent("\t");
  std::ostringstream output;
  outputter.ToFile(*Parse("<!--1--><a><b/></a><!--2-->"), output);
  EXPECT_EQ(output.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--1-->\n<a>\n\t<b/>\n</a>\n<!--2-->");
}

TEST(XmlOutputter, NoTextBreaksOutOfItsPlace) {
  const std::string awkward = "\"'&<> caf\xC3\xA9";
  Element root{"root"};
  const auto child = Element::Create("child");
  child->SetAttribute("value", awkward);
  child->AddChild(Text::Create(awkward));
  root.AddChild(Comment::Create("---><injected/><!-- -"));
  root.AddChild(child);
  const test::TempDir dir;
  const std::string path = dir / "out.xml";
  {
    std::ofstream output{path};
    Outputter{}.ToFile(root, output);
  }

  const auto seen = test::RunCommand(
      "python3 -X utf8 -c 'import sys, xml.etree.ElementTree as T\n"
      "for e in T.parse(sys.argv[1]).getroot(): print(e.tag, e.get(\"value\"), e.text)' " +
      path);
  EXPECT_EQ(seen.output, "child " + awkward + " " + awkward + "\n");
  const std::string written = test::ReadFile(path);
  EXPECT_EQ(Outputter{}.ToString(*Parse(written)), written);
}

}  // namespace
}  // namespace XML
