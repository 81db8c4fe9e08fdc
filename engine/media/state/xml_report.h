// The report of --xmlreport: the dialogs of a run, for the program that started it.
//
//   <Logs errorLog="/path/of/the/Errors/log"> <Message msgKey="..." .../> ... </Logs>
//
// with one Message for each dialog, as ZORInsModalDialog::GetXMLReportElement makes it. It is
// rewritten whole after every dialog, beside its name and renamed onto it, so that a reader
// never sees half of it: a link there is replaced, and a pipe or device refused.
#pragma once

#include <memory>
#include <string>

class ZORInsModalDialog;
namespace XML {
class Element;
}

// Engine thread only. Writes nothing until it has a path.
class ZORInsXMLReport {
 public:
  void SetPath(std::string path);
  // False when the file could not be given the report: it stays in memory, and the next write
  // tries again. The first failure is logged.
  bool Write();
  void AddDialog(const ZORInsModalDialog& dialog);

  // Empty while the file holds the report as it is, or while there is no report; otherwise the
  // sentence that says why it does not.
  const std::string& GetFailure() const { return failure_; }

 private:
  std::string path_;
  std::shared_ptr<XML::Element> report_;
  std::string failure_;
  bool failure_told_ = false;
};
