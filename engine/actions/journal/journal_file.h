// Journal.log, from which a later run resumes an interrupted one.
//
// One record on each line, written at once, so that a kill loses none. Resuming reads these:
//
//   A:value:<variable>:<feature>:<value>     an action gave a variable a value
//   A:hidden:<variable>:<feature>:<flag>     an action hid or showed it
//   A:fixed:<variable>:<feature>             the line before also fixed it
//   A:exec:<key>                             the action that made those changes is finished
//   A:failed:<key>                           it failed or was undone, and must run again
//   A:append:<device>:<inode>:<size>:<key>   the action is about to append to the file that ends
//                                            at <size>; written and synced before it does
//   A:rewrite:<digest>:<key>                 the action is about to rewrite a file whose new
//                                            content has that SHA-256; likewise
//
// The others are for people: N: (a page), S: (a step of the media), B: (Back), U:value:, U:fixed:
// and U:resume: (answers), A:del:, A:reconfigurable: and E:lock:.
//
// A value may hold colons. One with a line break is percent-encoded, under "A:value%:" or
// "U:value%:", so that no captured output can forge a line. A password is written as "******".
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ZORInsAction;
class ZORInsVariable;

struct VariableName {
  explicit VariableName(const ZORInsVariable& variable);
  VariableName(std::string variable_name, std::string feature_name)
      : name(std::move(variable_name)), feature(std::move(feature_name)) {}

  bool operator==(const VariableName&) const = default;

  std::string name;
  std::string feature;
};

// A change that an action made to a variable.
struct ZORInsJournalVariableRecord {
  enum class Kind { kValue, kHidden };

  Kind kind;
  VariableName variable;
  std::string value;  // For kHidden, the flag.
  bool fixed = false;
};

// Where a file ended, and which file it was, before an action appended to it.
struct AppendMark {
  dev_t device;
  ino_t inode;
  off_t size;
};

// What an interrupted run left: the finished actions by key, each with its changes in order, and
// the marks of the appends that unfinished ones began.
struct InterruptedRun {
  std::map<std::string, std::vector<ZORInsJournalVariableRecord>> finished;
  std::map<std::string, AppendMark> appends;
  std::map<std::string, std::string> rewrites;  // The digests.
};

namespace journal_file {

inline constexpr std::string_view kExecuted = "A:exec";
inline constexpr std::string_view kFailed = "A:failed";
inline constexpr std::string_view kAppend = "A:append";
inline constexpr std::string_view kRewrite = "A:rewrite";

// "feature:id", and "#<order>" behind it when the id is empty or an earlier action has it too.
std::string KeyOf(const ZORInsAction& action);

// Writes one line of fields joined by colons. Each throws std::runtime_error, naming the file, the
// call and the system's words, when the line does not reach the file.
void Write(std::string_view tag, std::initializer_list<std::string_view> fields);
void WriteValue(std::string_view tag, const VariableName& variable, const std::string& value);
void WriteChange(const ZORInsJournalVariableRecord& change);
// Reaches the disk before it returns.
void WriteAppend(const std::string& key, const AppendMark& mark);
void WriteRewrite(const std::string& key, const std::string& digest);

// Which marks of appends and rewrites are read: those of the actions that did not finish, or all.
enum class Marks { kOfUnfinished, kOfAll };

// Nothing is finished when there is no file. Faulty lines go to the Errors log and are passed over.
InterruptedRun Read(const std::string& path, Marks marks = Marks::kOfUnfinished);

}  // namespace journal_file
