// Forwarding of engine operations to a second, privileged installer process.
//
// A request is an XML element named after the operation, with one attribute per argument. The reply
// is <Result value="..."/> or <Exception what="..."/>. On Linux the channel carries nothing and no
// server is ever set, so every operation takes its local path.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/flag_text.h"

namespace XML {
class Document;
class Element;
}  // namespace XML

// One end of the channel: sending succeeds, and nothing ever arrives.
class PipeEnd {
 public:
  bool Send(const XML::Element& message);
  std::unique_ptr<XML::Document> Receive();
  std::string GetLastErrorMessage() const;
};

class ZORInsPipeServer : public PipeEnd {
 public:
  bool Create(const std::string& name);
};

class ZORInsPipeClient : public PipeEnd {
 public:
  explicit ZORInsPipeClient(const std::string& name);
};

class ZORInsPipeServerWrapper {
 public:
  // One argument of a request, as text.
  struct Attribute {
    Attribute(std::string value) : text(std::move(value)) {}
    Attribute(const char* value) : text(value) {}
    Attribute(bool value) : text(FlagText(value)) {}
    Attribute(std::integral auto value) : text(std::to_string(value)) {}

    std::string text;
  };
  using Attributes = std::initializer_list<std::pair<std::string, Attribute>>;

  // Not owned; null for none.
  static void SetPipeServer(ZORInsPipeServer* server);
  static bool HasPipeServer();

  // Guards an operation that has no forwarded form: throws when a server is set.
  static void FunctionNotImplemented();

  // The reply's Result element, and its "value". Every failure, a missing server included, throws
  // std::runtime_error.
  static std::shared_ptr<XML::Element> QueryPipeServerGetXML(const std::string& function,
                                                             Attributes attributes = {});
  static std::string QueryPipeServer(const std::string& function, Attributes attributes = {});

  // The decimal number that `text` begins with; 0 when there is none.
  static std::size_t to_size_t(const std::string& text);
};
