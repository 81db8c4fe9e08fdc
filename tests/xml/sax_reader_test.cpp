#include "xml/sax_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace {

// Writes the events down, and refuses the element "stop".
class Recorder : public VEKSAXDefaultHandler {
 public:
  HRESULT StartElement(Text uri, Text local_name, Text qualified_name,
                       const VEKISAXAttributes& attributes) override {
    VEKUnicodeString value;
    const HRESULT found = attributes.GetValue("", "a", value);
    events += "<{" + uri.ToUTF8() + "}" + local_name.ToUTF8() + " " + qualified_name.ToUTF8();
    events += found == kInvalidArgument ? ">" : " a=" + value.ToUTF8() + ">";
    return local_name == "stop" ? kAccessDenied : kOk;
  }
  HRESULT EndElement(Text, Text local_name, Text) override {
    events += "</" + local_name.ToUTF8() + ">";
    return kOk;
  }
  HRESULT Characters(Text characters) override {
    events += characters.ToUTF8();
    return kOk;
  }

  std::string events;
};

TEST(SaxReader, ReportsEventsUntilTheEndOrTheFirstFailure) {
  const test::TempDir dir;
  test::WriteFile(dir / "secret", "leaked");
  const std::string long_text(200'000, 'x');
  const struct {
    std::string document;
    HRESULT result;
    std::string events;
  } cases[] = {
      {"<r a='é'><e a=''/>text</r>", kOk, "<{}r r a=é><{}e e a=></e>text</r>"},
      {"<p:r xmlns:p='u' xmlns='d' p:a='1'><e/></p:r>", kOk, "<{u}r p:r><{d}e e></e></r>"},
      {"<r>" + long_text + "</r>", kOk, "<{}r r>" + long_text + "</r>"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM '" + dir / "secret" + "'>]><r>&e;</r>", kOk, "<{}r r></r>"},
      {"<r><stop/><e/></r>", kAccessDenied, "<{}r r><{}stop stop>"},
      {"<r>", kFail, "<{}r r>"},
      {"", kFail, ""},
  };
  const std::string path = dir / "a %20#é.xml";
  for (const auto& [document, result, events] : cases) {
    test::WriteFile(path, document);
    const auto recorder = VEKVar<Recorder>::Make();
    VEKIXMLSAX2Factory_var factory;
    VEKISAXXMLReader_var reader;
    ASSERT_EQ(CreateVEKIXMLSAX2Factory(factory, CLSID_XML4C_SAX), kOk);
    ASSERT_EQ(factory->CreateReader(reader), kOk);
    reader->SetContentHandler(VEKISAXContentHandler_var{recorder.get()});

    EXPECT_EQ(reader->Parse(VEKUnicodeString::FromUTF8(path)), result) << document.substr(0, 60);
    EXPECT_EQ(recorder->events, events);
  }
}

}  // namespace
