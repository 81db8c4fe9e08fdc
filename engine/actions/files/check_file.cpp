#include "engine/actions/files/check_file.h"

#include <unistd.h>

#include <exception>
#include <utility>
#include <vector>

#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/msg_catalog.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"

namespace {

using ZORInsIO::Path;

void Log(const std::string& line) { ZORInsLoggers::LogLine(ZORInsLoggers::Actions, line); }

// Both queue a reason and return false.
bool Refuse(const std::string& key, const std::vector<std::string>& parameters = {}) {
  ZORInsErrorQueue::Push(kEngineCatalog, key, parameters, ZORInsErrorQueue::User);
  return false;
}

bool RefuseTechnically(std::string text) {
  ZORInsErrorQueue::Push(std::move(text), ZORInsErrorQueue::Tech);
  return false;
}

bool CheckSyntax(const SensitiveText& path) {
  if (path.value.empty()) return Refuse("PathEmpty");
  if (Path{path.value}.IsEmpty()) return Refuse("PathSyntaxKO", {path.for_log});
  if (path.value.find(Path::ConcatSepC) != std::string::npos) {
    return Refuse("PathForbiddenChars", {Path::ConcatSep});
  }
  return true;
}

// The tests of a path whose syntax is sound.
class PathCheck {
 public:
  PathCheck(const SensitiveText& path, std::string type)
      : path_{Path::CleanPath(path.value)},
        told_{Path::CleanPath(path.for_log)},
        type_{std::move(type)} {}

  bool Passes(const std::string& check) const {
    if (check.empty()) return true;
    if (check == "exist") return CheckExist();
    if (check == "existAndReadable") return CheckExist() && CheckAccess(R_OK, "NotReadable");
    if (check == "existAndWritable") return CheckExist() && CheckAccess(W_OK, "NotWritable");
    if (check == "notExist") return CheckNotExist();
    if (check == "notExistAndCreatable") return CheckNotExist() && CheckCreatable();
    if (check == "existOrCreatable") return Exists() ? CheckType() : CheckCreatable();
    return RefuseTechnically("CheckPath : checkmode " + check + " is unknown.Cannot check path");
  }

 private:
  bool Exists() const { return ZORInsIO::Exists(path_); }

  bool RefuseByType(const std::string& fault) const {
    return Refuse((type_ == "dir" ? "Dir" : "File") + fault, {told_});
  }

  bool CheckExist() const { return Exists() ? CheckType() : RefuseByType("NotFound"); }

  bool CheckNotExist() const { return !Exists() || Refuse("PathAlreadyExist", {told_}); }

  bool CheckAccess(int permission, const std::string& fault) const {
    return euidaccess(path_.c_str(), permission) == 0 || RefuseByType(fault);
  }

  bool CheckType() const try {
    if (ZORInsIO::IsDirectory(path_)) return type_ != "file" || Refuse("InvalidFileDir", {told_});
    return type_ != "dir" || Refuse("InvalidDirFile", {told_});
  } catch (const std::exception&) {
    return RefuseTechnically("ZORInsActionCheckFile: Cannot get type for path " + told_);
  }

  // Goes by the nearest ancestor that exists.
  bool CheckCreatable() const {
    Path ancestor{path_};
    while (!ancestor.IsEmpty() && !ZORInsIO::Exists(ancestor.GetPath()))
      ancestor = ancestor.GetParent();
    // The separator makes it fail for a file, under which nothing can be created.
    if (!ancestor.IsEmpty() && euidaccess((ancestor.GetPath() + Path::SepC).c_str(), W_OK) == 0)
      return true;

    const std::string& told = told_ == path_ ? ancestor.GetPath() : told_;
    Log("ZORInsActionCheckFile:CheckCreatable KO path " +
        (ancestor.IsEmpty() ? "is empty" : told + " has no write access."));
    return Refuse("pathIsNotCreatable", {told_});
  }

  std::string path_;
  std::string told_;  // With passwords hidden.
  std::string type_;
};

bool Check(const SensitiveText& path, const std::string& type, const std::string& check) {
  if (!CheckSyntax(path)) return Refuse("PathValueNotValid3", {path.for_log});
  return PathCheck{path, type}.Passes(check);
}

}  // namespace

bool ZORInsActionCheckFile::CheckPath(const std::string& path, const std::string& type,
                                      const std::string& check, bool refuse_spaces) {
  if (refuse_spaces && path.find(' ') != std::string::npos) return Refuse("SpacesInPath", {path});
  return Check({path, path}, type, check);
}

ResultCode ZORInsActionCheckFile::DoExecute() {
  const SensitiveText written = ExpandAttribute("path");
  const SensitiveText path{Path::NormalizePathSeparator(written.value),
                           Path::NormalizePathSeparator(written.for_log)};
  const std::string type = GetAttribute("type");
  const std::string check = GetAttribute("check");
  Log("CheckFileAction Path to check: " + path.for_log + " Type: " + type + " Check:" + check);
  const bool passed = Check(path, type, check);
  Log(std::string{"Check File is "} + FlagText(passed));

  if (const std::string variable = GetAttribute("varBool"); !variable.empty()) {
    if (ModifyVariable(variable, FlagText(passed), GetAttribute("setType") == "fixed"))
      return Success();
    return Fail("Variable " + variable + " does not exist.", kUnknownVar);
  }
  if (passed) return Success();
  ZORInsErrorQueue::Push(DescribeFailure(path.for_log), ZORInsErrorQueue::User);
  return Fail("", kInvalidPath);
}

// The empty parameters keep the places that the texts of existing media count on.
std::string ZORInsActionCheckFile::DescribeFailure(const std::string& path) const {
  const std::string reference = GetAttribute("varRef");
  const std::string about =
      reference.empty() ? "" : EngineMessage("PathValueNotValid", {reference});
  const std::string standard = about.empty() ? EngineMessage("CheckFileError1", {""})
                                             : EngineMessage("CheckFileError2", {about, ""});
  const std::string catalog = GetAttribute("msgCatalog");
  const std::string key = GetAttribute("msgKey");
  if (catalog.empty() || key.empty()) return standard;
  return ZORInsMsgCatalog::BuildMessage(catalog, key, {reference, path, about, "", standard});
}
