#include "xml/sax_reader.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "system/descriptor.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

// Expat joins URI, local name and prefix with this character, which no XML text may hold.
constexpr char kNameSeparator = '\1';
constexpr int kChunkSize = 64 * 1024;

VEKUnicodeString ToText(std::string_view utf8) { return VEKUnicodeString::FromUTF8(utf8); }
VEKUnicodeString ToText(const char* utf8) { return ToText(std::string_view{utf8 ? utf8 : ""}); }

struct Name {
  explicit Name(std::string_view joined) {
    if (joined.find(kNameSeparator) != std::string_view::npos) uri = TakeField(joined);
    local = TakeField(joined);
    prefix = joined;
  }

  static std::string_view TakeField(std::string_view& joined) {
    const std::string_view field = joined.substr(0, joined.find(kNameSeparator));
    joined.remove_prefix(std::min(field.size() + 1, joined.size()));
    return field;
  }

  VEKUnicodeString Qualified() const {
    return prefix.empty() ? ToText(local) : ToText(std::string{prefix}.append(":").append(local));
  }

  std::string_view uri;
  std::string_view local;
  std::string_view prefix;
};

class Attributes final : public VEKISAXAttributes {
 public:
  explicit Attributes(const char** pairs) : pairs_{pairs} {}

  HRESULT GetValue(const VEKUnicodeString& uri, const VEKUnicodeString& local_name,
                   VEKUnicodeString& value) const override {
    for (const char** pair = pairs_; *pair != nullptr; pair += 2) {
      const Name name{pair[0]};
      if (name.local != local_name.ToUTF8() || name.uri != uri.ToUTF8()) continue;
      value = ToText(pair[1]);
      return kOk;
    }
    return kInvalidArgument;
  }

 private:
  const char** pairs_;
};

// One pass over one document.
class Parser final : public VEKISAXLocator {
 public:
  explicit Parser(VEKISAXContentHandler& handler) : handler_{handler} {}

  HRESULT Run(const ZORSysDescriptor& file) {
    if (!expat_) return kOutOfMemory;
    Subscribe();
    result_ = handler_.SetDocumentLocator(*this);
    if (Succeeded(result_)) result_ = handler_.StartDocument();
    if (Succeeded(result_)) Feed(file);
    if (Succeeded(result_)) result_ = handler_.EndDocument();
    return Failed(result_) ? result_ : kOk;
  }

  std::uint64_t GetLineNumber() const override { return XML_GetCurrentLineNumber(expat_.get()); }

 private:
  using Handler = VEKISAXContentHandler;

  // Expat may still report an event or two after it has been stopped.
  template <typename Callback, typename... Arguments>
  static void Report(void* parser, Callback callback, const Arguments&... arguments) {
    Parser& self = *static_cast<Parser*>(parser);
    if (Failed(self.result_)) return;
    self.result_ = (self.handler_.*callback)(arguments...);
    if (Failed(self.result_)) XML_StopParser(self.expat_.get(), XML_FALSE);
  }

  void Subscribe() {
    const XML_Parser expat = expat_.get();
    XML_SetUserData(expat, this);
    XML_SetReturnNSTriplet(expat, XML_TRUE);
    XML_SetStartElementHandler(expat, [](void* self, const char* joined, const char** pairs) {
      const Name name{joined};
      Report(self, &Handler::StartElement, ToText(name.uri), ToText(name.local), name.Qualified(),
             Attributes{pairs});
    });
    XML_SetEndElementHandler(expat, [](void* self, const char* joined) {
      const Name name{joined};
      Report(self, &Handler::EndElement, ToText(name.uri), ToText(name.local), name.Qualified());
    });
    XML_SetCharacterDataHandler(expat, [](void* self, const char* text, int size) {
      Report(self, &Handler::Characters, ToText(std::string_view(text, size)));
    });
    XML_SetProcessingInstructionHandler(
        expat, [](void* self, const char* target, const char* data) {
          Report(self, &Handler::ProcessingInstruction, ToText(target), ToText(data));
        });
    XML_SetStartNamespaceDeclHandler(expat, [](void* self, const char* prefix, const char* uri) {
      Report(self, &Handler::StartPrefixMapping, ToText(prefix), ToText(uri));
    });
    XML_SetEndNamespaceDeclHandler(expat, [](void* self, const char* prefix) {
      Report(self, &Handler::EndPrefixMapping, ToText(prefix));
    });
    XML_SetSkippedEntityHandler(expat, [](void* self, const char* name, int /*is_parameter*/) {
      Report(self, &Handler::SkippedEntity, ToText(name));
    });
  }

  void Feed(const ZORSysDescriptor& file) {
    ssize_t size;
    do {
      void* chunk = XML_GetBuffer(expat_.get(), kChunkSize);
      size = chunk != nullptr ? file.Read(chunk, kChunkSize) : -1;
      const bool parsed =
          size >= 0 && XML_ParseBuffer(expat_.get(), size, size == 0) == XML_STATUS_OK;
      if (!parsed && Succeeded(result_)) result_ = kFail;
    } while (size > 0 && Succeeded(result_));
  }

  VEKISAXContentHandler& handler_;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> expat_{
      XML_ParserCreateNS(nullptr, kNameSeparator), XML_ParserFree};
  HRESULT result_ = kOk;
};

class Reader final : public VEKISAXXMLReader {
 public:
  HRESULT SetContentHandler(const VEKISAXContentHandler_var& handler) override {
    handler_ = handler;
    return kOk;
  }

  HRESULT Parse(const VEKUnicodeString& system_id) override {
    ZORSysPath path;
    if (const HRESULT result = path.Set(system_id); Failed(result)) return result;
    const std::string native = path.Native();
    const auto file = ZORSysDescriptor::OpenRegularFile(native.c_str());
    if (!file) return ZORSysErrorToResult(errno);

    const auto handler =
        handler_ ? handler_ : VEKISAXContentHandler_var::Make<VEKSAXDefaultHandler>();
    return Parser{*handler.get()}.Run(file);
  }

 private:
  VEKISAXContentHandler_var handler_;
};

class Factory final : public VEKIXMLSAX2Factory {
 public:
  HRESULT CreateReader(VEKISAXXMLReader_var& reader) override {
    reader = VEKISAXXMLReader_var::Make<Reader>();
    return kOk;
  }
};

}  // namespace

HRESULT CreateVEKIXMLSAX2Factory(VEKIXMLSAX2Factory_var& factory, const GUID& class_id) {
  if (class_id != CLSID_XML4C_SAX) return kNotFound;
  factory = VEKIXMLSAX2Factory_var::Make<Factory>();
  return kOk;
}
