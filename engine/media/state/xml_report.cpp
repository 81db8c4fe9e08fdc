#include "engine/media/state/xml_report.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "engine/core/logs/loggers.h"
#include "engine/core/ui/modal_dialog.h"
#include "engine/core/xml_access.h"
#include "setupbase/io/system_info.h"
#include "setupbase/xml/element.h"

void ZORInsXMLReport::SetPath(std::string path) {
  path_ = std::move(path);
  report_ = XML::Element::Create("Logs");
}

bool ZORInsXMLReport::Write() {
  if (!report_) return true;
  report_->SetAttribute("errorLog", ZORInsLoggers::GetLogPath(ZORInsLoggers::Errors));
  try {
    if (ReplaceXMLFile(path_, *report_)) {
      failure_.clear();
      return true;
    }
    failure_ = "Cannot write the report " + path_ + " - " + ZORInsSys::GetErrnoMessage(errno);
  } catch (const std::exception& refusal) {
    // Root refuses a way that another user could steer.
    failure_ = "Cannot write the report " + path_ + " - " + refusal.what();
    while (failure_.ends_with('\n')) failure_.pop_back();
  }
  if (!failure_told_) {
    failure_told_ = true;
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, failure_);
  }
  return false;
}

void ZORInsXMLReport::AddDialog(const ZORInsModalDialog& dialog) {
  if (!report_) return;
  report_->AddChild(dialog.GetXMLReportElement());
  Write();
}
