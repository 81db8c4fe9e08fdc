#include "engine/config-actions/setting_files.h"

#include <exception>
#include <optional>
#include <string>

#include "engine/config-actions/shell_text.h"
#include "engine/core/xml_access.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/sha256.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/ini_file.h"
#include "setupbase/text/java_properties.h"
#include "setupbase/xml/element.h"

namespace {

using ZORInsIniFile::Where;
using ZORInsIO::Path;
using ZORInsJavaProperties::saveConvert;

Where GetWhere(const ZORInsAction& action) {
  const std::string where = action.GetAttribute("where");
  if (where == "append") return Where::Append;
  return where == "prepend" ? Where::Prepend : Where::Replace;
}

std::string GetValueToWrite(const ZORInsAction& action, const std::string& value) {
  return GetFlagAttribute(action.GetElement(), "isPath") ? Path::NormalizeConcatSeparator(value)
                                                         : value;
}

// A value that is added to the one there would be added twice where a resumed run repeats the
// action that a kill met: the journal notes what the file is to hold, and the repeat leaves a file
// that holds it already as it is.
ZORInsIniFile::SaveCheck SavedOnce(const ZORInsAction& action, Where where) {
  if (where == Where::Replace) return {};
  return [&action, interrupted = action.InterruptedRewrite()](const std::string& now,
                                                              const std::string& next) {
    if (interrupted && ZORInsHash::SHA256::GetHash(now) == *interrupted) return false;
    action.NoteRewrite(ZORInsHash::SHA256::GetHash(next));
    return true;
  };
}

// A media that writes quotes of its own has taken the quoting on itself.
std::string ToShellValue(const std::string& written, const std::string& value) {
  if (written.find_first_of("\"'`") == std::string::npos) return EscapeShellWord(value);
  RequireQuotingIntact(written, value, "Value");
  return value;
}

}  // namespace

ResultCode ZORInsActionIniFileWrite::DoExecute() {
  ExpandValue("iniFile");  // A faulty description fails on every platform.
  const SensitiveText expanded_section = ExpandAttribute("section");
  const SensitiveText expanded_key = ExpandAttribute("key");
  const SensitiveText expanded_value = ExpandAttribute("value");
  const std::string& section = expanded_section.value;
  const std::string& key = expanded_key.value;
  std::string value = GetValueToWrite(*this, expanded_value.value);
  const SensitiveText file = ExpandFileToEdit("shFile");
  if (file.value.empty()) return Success();

  RequireSingleLine(section, "Section");
  RequireSingleLine(key, "Key");
  RequireSingleLine(value, "Value");
  const bool is_shell_file = GetAttribute("shMode") != "ini";
  if (is_shell_file) {
    RequireInertName(key, "Key");
    value = ToShellValue(GetAttribute("value"), value);
  }
  if (!KeepForRollback(file, ZORInsIniFile::TemporaryFor(file.value))) return Success();
  const bool holds_password = HoldsPassword({expanded_section, expanded_key, expanded_value});
  if (holds_password) CloseToOthers(file);
  const Where where = GetWhere(*this);
  ZORInsIniFile::Write(file.value, section, key, value, where, Path::ConcatSepC, is_shell_file,
                       ModeOfNewFile(holds_password), SavedOnce(*this, where));
  return Success();
}

ResultCode ZORInsActionJavaPropertiesFileWrite::DoExecute() {
  const SensitiveText file = ExpandFileToEdit("file");
  const SensitiveText expanded_key = ExpandAttribute("key");
  const SensitiveText expanded_value = ExpandAttribute("value");
  const std::string key = saveConvert(expanded_key.value, /*escape_every_space=*/true);
  const std::string value =
      saveConvert(GetValueToWrite(*this, expanded_value.value), /*escape_every_space=*/false);
  if (!KeepForRollback(file, ZORInsIniFile::TemporaryFor(file.value))) return Success();
  const bool holds_password = HoldsPassword({expanded_key, expanded_value});
  if (holds_password) CloseToOthers(file);
  const Where where = GetWhere(*this);
  ZORInsIniFile::Write(file.value, /*section=*/"", key, value, where, Path::ConcatSepC,
                       /*shell_export=*/false, ModeOfNewFile(holds_password),
                       SavedOnce(*this, where));
  return Success();
}

ResultCode ZORInsActionJavaPropertiesFileRead::DoExecute() {
  const SensitiveText file = ExpandPath("file");
  if (!ZORInsIO::Exists(file.value)) return FailAsMissing(file);
  const std::string key = saveConvert(GetAttribute("key"), /*escape_every_space=*/true);
  std::string value;
  try {
    value = ZORInsIniFile::ReadValueOfKey(file.value, /*section=*/"", key);
  } catch (const ZORInsIniFile::KeyNotFoundException&) {
    return Fail("The key " + key + " was not found in file\n" + file.for_log, kKeyNotFound);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return SetNamedVariable(ZORInsJavaProperties::loadConvert(value));
}

ResultCode ZORInsActionReadVariableFromFile::DoExecute() {
  const SensitiveText file = ExpandPath("file");
  if (!ZORInsIO::Exists(file.value)) return FailAsMissing(file);
  if (GetElement().HasAttribute("section")) return ReadKey(file);
  std::optional<std::string> content;
  const char* call = "open";
  try {
    content = ZORInsIO::ReadWholeFile(file.value, &call);
  } catch (const std::exception& refused) {
    return Fail(refused.what());
  }
  if (!content) return Fail(DescribeFailedRead(file.for_log, call));
  return SetNamedVariable(*content);
}

ResultCode ZORInsActionReadVariableFromFile::ReadKey(const SensitiveText& file) {
  const SensitiveText section = ExpandAttribute("section");
  const std::string key = ExpandValue("key");
  if (key.empty()) return Fail("A key is required for matching section " + section.for_log);
  std::string value;
  try {
    value = ZORInsIniFile::ReadValueOfKey(file.value, section.value, key);
  } catch (const ZORInsIniFile::KeyNotFoundException& error) {
    return Fail(error.what(), kKeyNotFound);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return SetNamedVariable(value);
}
