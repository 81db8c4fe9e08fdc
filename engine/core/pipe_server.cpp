#include "engine/core/pipe_server.h"

#include <atomic>
#include <stdexcept>

#include "setupbase/text/strings.h"
#include "setupbase/xml/document.h"
#include "setupbase/xml/element.h"

namespace {

std::atomic<ZORInsPipeServer*> pipe_server = nullptr;

std::shared_ptr<XML::Element> ResultOf(const XML::Document& reply) {
  std::shared_ptr<XML::Element> root = reply.GetRootElement();
  if (!root) throw std::runtime_error{"Empty data received from named pipe server"};
  if (root->GetName() == "Result") return root;
  if (root->GetName() == "Exception") throw std::runtime_error{root->GetAttributeValue("what")};
  throw std::runtime_error{"Unknown XML element received from named pipe server: " +
                           root->GetName()};
}

}  // namespace

bool PipeEnd::Send(const XML::Element&) { return true; }

std::unique_ptr<XML::Document> PipeEnd::Receive() { return nullptr; }

std::string PipeEnd::GetLastErrorMessage() const { return {}; }

bool ZORInsPipeServer::Create(const std::string&) { return true; }

ZORInsPipeClient::ZORInsPipeClient(const std::string&) {}

void ZORInsPipeServerWrapper::SetPipeServer(ZORInsPipeServer* server) { pipe_server = server; }

bool ZORInsPipeServerWrapper::HasPipeServer() { return pipe_server != nullptr; }

void ZORInsPipeServerWrapper::FunctionNotImplemented() {
  if (HasPipeServer()) throw std::runtime_error{"Function not implemented for pipe server"};
}

std::shared_ptr<XML::Element> ZORInsPipeServerWrapper::QueryPipeServerGetXML(
    const std::string& function, Attributes attributes) {
  ZORInsPipeServer* const server = pipe_server;
  if (server == nullptr) throw std::runtime_error{"No pipe server is set"};

  XML::Element request{function};
  for (const auto& [name, value] : attributes) request.SetAttribute(name, value.text);
  if (!server->Send(request)) {
    throw std::runtime_error{"Failed to send data to named pipe client: " +
                             server->GetLastErrorMessage()};
  }
  const std::unique_ptr<XML::Document> reply = server->Receive();
  if (!reply) {
    throw std::runtime_error{"Failed to receive data from named pipe client: " +
                             server->GetLastErrorMessage()};
  }
  return ResultOf(*reply);
}

std::string ZORInsPipeServerWrapper::QueryPipeServer(const std::string& function,
                                                     Attributes attributes) {
  return QueryPipeServerGetXML(function, attributes)->GetAttributeValue("value");
}

std::size_t ZORInsPipeServerWrapper::to_size_t(const std::string& text) {
  return ZORInsString::ToSize_t(text, 0);
}
