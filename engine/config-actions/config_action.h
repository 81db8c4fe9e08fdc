// What the configuration and launch actions share.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/actions/action.h"

// "Failed to read FILE (CALL: the system's words)", for a read that failed with the reason in
// errno. `file` is as the action names it in messages.
std::string DescribeFailedRead(const std::string& file, const char* call);

class ConfigAction : public ZORInsAction {
 public:
  using ZORInsAction::ZORInsAction;

 protected:
  // An attribute expanded for use, passwords and all.
  std::string ExpandValue(const std::string& attribute) const;
  // An attribute expanded and put into the normal form of a path.
  SensitiveText ExpandPath(const std::string& attribute) const;
  // As ExpandPath for a file that the action writes: a relative path is taken from the installation
  // folder. Throws, naming the path, when it reaches into that folder's records (RecordFolders).
  SensitiveText ExpandPathToWrite(const std::string& attribute) const;
  // As ExpandPathToWrite for a file that the action edits, which must be a regular file where one
  // is there: a pipe, a device or a socket throws the refusal, naming it, before anything is read
  // or changed.
  SensitiveText ExpandFileToEdit(const std::string& attribute) const;
  // What stands at `path` where it is a pipe, a device or a socket, which no edit reads or writes:
  // "a device", say; nullptr otherwise, and where nothing is there.
  static const char* SpecialKindAt(const std::string& path);
  // The reason, for a message, why such an entry of that kind is not edited.
  static std::string NotEdited(const char* kind);
  // The mode of a file that the action creates to hold these texts: its owner's alone when one of
  // them holds a password, whatever the umask; otherwise the umask's choice, but never writable by
  // group or others. A file that is there keeps its own.
  static mode_t ModeOfNewFile(bool holds_password);
  // Whether one of these texts holds a password.
  static bool HoldsPassword(std::initializer_list<SensitiveText> written);
  // After the action wrote a password into the file at `path`: a file that was there closes too,
  // to all but its owner, and to its group unless the administrator gave it one of its own (not
  // the running user's). The mode given to a file of the media is recorded, for the check. A file
  // of another user that an ordinary user's run writes keeps the mode its owner gave, and is named.
  // A file that root may not change (resolution.h) throws the refusal first, its mode untouched.
  void CloseToOthers(const SensitiveText& path) const;
  // In an upgrade, keeps what is at `path` for a rollback, before the action changes it, and notes
  // the working file beside it that a rewrite makes, if any. Throws when it cannot: the change must
  // not be made then. False when a rollback that runs the action again has given the file back,
  // which the action must then leave as it is.
  [[nodiscard]] bool KeepForRollback(const SensitiveText& path,
                                     const std::string& working_file = {}) const;

  // As ModifyVariable, but an unknown variable is queued and gives Error(error_number).
  ResultCode SetVariable(const std::string& name, const std::string& value, bool fix,
                         unsigned error_number = 0);
  // Sets the variable that the attributes `name` and `setType` describe.
  ResultCode SetNamedVariable(const std::string& value);

  // Has `rule`, a ReturnCode element, describe the dialog of this run. Its type gives the severity
  // of the returned code.
  ResultCode ConcludeWith(std::shared_ptr<XML::Element> rule, unsigned number);
};
