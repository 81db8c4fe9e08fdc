// The answers that a run is given from outside its panels.
#pragma once

#include <string>
#include <unordered_set>

#include "engine/core/ordered_table.h"
#include "engine/vocabulary/setting.h"

class ZORInsVariableRadioButtons;

// Answers are keyed by "variable" or "variable.item". The first fixed answer of a key wins. A
// reader that fails throws ZORInsError::Exception and keeps what it had read.
class ZORInsUserIntentions {
 public:
  // What a reader does with the placeholder that a written answers file holds for a password.
  enum class ProtectedEntries { kSkip, kRefuse };

  // In `key`, "?" may stand for the full stop, and the items "*" and "#" for "_All" and "_None".
  void Add(const std::string& key, const std::string& value, bool fixed);

  // One key=value a line, ";" comments, and [FIXED] and [DEFAULT] sections.
  void ReadTextFile(const std::string& path);
  // Root UserIntentions or Media. The first form asks the installation state for the current media.
  void ReadXMLFile(const std::string& path, ProtectedEntries protected_entries);
  // Reads the answers that an interrupted run left, and remembers which ones came from there.
  void ReadRecoveryFile(const std::string& path);
  // Drops what ReadRecoveryFile took in, once the run looks at another target.
  void ForgetRecovered();

  bool HasVariable(const std::string& name) const;
  bool HasItem(const std::string& name, const std::string& item) const;
  // Both throw when there is no such answer.
  const ZORInsVariableSetting& GetVariable(const std::string& name) const;
  const ZORInsVariableSetting& GetItem(const std::string& name, const std::string& item) const;
  // Of the answers that choose one of the group's items, the first fixed one, else the first
  // proposed one. Null when there is none.
  const ZORInsVariableSetting* FindChoice(const ZORInsVariableRadioButtons& group) const;
  // Whether an answer of this table came from ReadRecoveryFile.
  bool IsRecovered(const ZORInsVariableSetting& answer) const;

  // Sends the answers to the log listener under `label`. A value is hidden unless the current media
  // declares its variable as something other than a password.
  void ToXML(const std::string& label) const;

 private:
  enum class Origin { kGiven, kRecovered };

  void ReadXML(const std::string& path, ProtectedEntries protected_entries, Origin origin);
  void ReadUserIntentionsForm(const XML::Element& root, ProtectedEntries protected_entries,
                              Origin origin);
  void ReadMediaForm(const XML::Element& root, Origin origin);
  // Takes a proposed value out of the way of a fixed answer.
  void DropProposal(const std::string& key);
  // Does nothing when the key has an answer.
  void Store(const std::string& key, ZORInsVariableSetting::Fields answer, Origin origin);

  OrderedTable<ZORInsVariableSetting> answers_;
  // Point into answers_. Recovered answers are fixed, so none of them is ever dropped.
  std::unordered_set<const ZORInsVariableSetting*> recovered_;
};
