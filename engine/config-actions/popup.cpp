#include "engine/config-actions/popup.h"

#include <algorithm>
#include <memory>
#include <string>

#include "setupbase/xml/element.h"

ResultCode ZORInsActionPopup::DoExecute() {
  const auto children = GetElement().GetChildren();
  const auto declared = std::ranges::find(children, kDialogTag, &XML::Element::GetName);
  if (declared == children.end()) {
    return Fail(NameInMessages() + " has no <" + std::string{kDialogTag} +
                    "> child, which describes the question that it puts: give it one.",
                kMissingXMLElement);
  }

  // A retry expands the media's own element afresh. The copy is stored first, so that the question
  // is also put when a parameter does not expand.
  const std::shared_ptr<XML::Element> dialog = (*declared)->CloneElement();
  SetReturnCodeElement(dialog);
  for (const auto& child : dialog->GetChildren()) {
    if (child->GetName() != "Param") continue;
    child->SetAttribute("value",
                        ExpandExpression(child->GetAttributeValue("value"), Passwords::kHidden));
  }
  return ConcludeWith(dialog, kReturnCode);
}
