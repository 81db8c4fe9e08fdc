#include "engine/media/state/xml_report.h"

#include <cerrno>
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

void ZORInsXMLReport::Write() {
  if (!report_) return;
  report_->SetAttribute("errorLog", ZORInsLoggers::GetLogPath(ZORInsLoggers::Errors));
  if (!ReplaceXMLFile(path_, *report_) && !failure_told_) {
    failure_told_ = true;
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Cannot write the report " + path_ + " - " +
                                                      ZORInsSys::GetErrnoMessage(errno));
  }
}

void ZORInsXMLReport::AddDialog(const ZORInsModalDialog& dialog) {
  if (!report_) return;
  report_->AddChild(dialog.GetXMLReportElement());
  Write();
}
