// Sets up just enough of a run for a test of one engine class.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/error_queue.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "setupbase/xml/parser.h"

namespace test {

inline constexpr char kRootFeature[] = R"(CODE\test\root.media)";

inline std::shared_ptr<XML::Element> ParseElement(const std::string& xml) {
  std::istringstream stream{xml};
  return XML::Parser{stream}.Parse()->GetRootElement();
}

// Installs a fresh state whose media, of level 1.0, has a root feature with the children
// `root_content` and, beside it, the Feature elements `other_features`. Registers the variables.
// `media_attributes` are added to the Media element.
inline ZORInsDB& StartRun(const std::string& root_content, const std::string& other_features = {},
                          ZORInsEnum::InstallMode mode = ZORInsEnum::InstallMode::FirstInstall,
                          const std::string& media_attributes = {}) {
  ZORInsDB::SetInstance(std::make_unique<ZORInsDB>(ZORInsEnum::UIMode::kText));
  ZORInsDB& state = *ZORInsDB::GetInstance();
  state.SetInstallMode(mode);

  const std::string root = kRootFeature;
  std::istringstream media{"<Media rootFeature='" + root +
                           "' type='CODE' volumes='1' maxInstPathLen='0' maxPathLength='170' " +
                           media_attributes +
                           ">"
                           "<ProductInfos spLevel='1.0' osds='linux'/></Media>"};
  std::istringstream features{"<Features><Feature name='" + root + "'>" + root_content +
                              "</Feature>" + other_features + "</Features>"};
  state.GetMedia()->LoadMediaXML(media, "media.xml");
  state.GetMedia()->LoadMetaTOC(features, "meta.TOCxml");
  state.GetMedia()->RegisterVariables();
  return state;
}

// The texts on the error queue, oldest first. Empties the queue.
inline std::vector<std::string> TakeQueuedMessages() {
  std::vector<std::string> messages;
  for (const auto& item : ZORInsErrorQueue::GetIterator()) messages.push_back(item.message);
  ZORInsErrorQueue::Clear();
  return messages;
}

}  // namespace test
