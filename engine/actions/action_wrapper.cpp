#include "engine/actions/action_wrapper.h"

#include <stdexcept>
#include <string>

#include "engine/core/pipe_server.h"
#include "engine/media/description/media.h"
#include "setupbase/xml/element.h"

namespace {

std::unique_ptr<ZORInsMedia> LoadMedia() {
  auto media = std::make_unique<ZORInsMedia>();
  if (!media->SetMediaDB(ZORInsPipeServerWrapper::QueryPipeServer("SQLiteDBPath"))) {
    throw std::runtime_error{"Failed to open SQLiteDB: " + media->GetMediaDB().GetErrorMessage()};
  }
  media->LoadMediaXML(ZORInsPipeServerWrapper::QueryPipeServer("MediaXMLPath"));
  return media;
}

}  // namespace

ZORInsActionWrapper::ZORInsActionWrapper(const XML::Element& request) {
  // After a failure, the next wrapper tries again.
  static const std::unique_ptr<ZORInsMedia> media = LoadMedia();
  const auto children = request.GetChildren();
  if (children.size() != 1) {
    throw std::runtime_error{"One XML child expected, got " + std::to_string(children.size())};
  }
  action_ = ZORInsAction::CreateAction(children.front(), *media,
                                       request.GetAttributeValue("fromFeature"), /*order=*/0);
}
