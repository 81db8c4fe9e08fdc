// Single values in ini files and in shell files that export variables.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <stdexcept>
#include <string>

// An ini file holds "[section]" and "key=value" lines; the empty section name stands for the lines
// before the first header. A shell file has no sections, and "export KEY" follows each "KEY=value".
//
// Lines are cut at their first '=' and compared exactly. There is no trimming, no comment syntax
// and no quoting, because the media supplies quotes and $ references as part of its values.
// Properties files go through here too, with keys and values escaped by ZORInsJavaProperties: a
// key that holds an escaped '=' (a\=b) ends at the first '=' that no backslash escapes.
namespace ZORInsIniFile {

// How a written value joins the one that the key already has.
enum class Where { Replace = 0, Append = 1, Prepend = 2 };

class KeyNotFoundException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Searches every section of that name; a shell file is read with the empty one. Throws
// KeyNotFoundException, or a plain std::runtime_error when the file cannot be read.
std::string ReadValueOfKey(const std::string& file, const std::string& section,
                           const std::string& key);

// Sets the key in the first section of that name, creating section, file and folder as needed and
// keeping all other lines. `separator` goes between the old and the new value unless one of them is
// empty or already has it there. A new file gets `new_file_mode`, under the umask. Throws
// std::runtime_error, also for a line feed in section, key or value and for a shell variable that
// lacks its export line.
// Decides, from what the file holds as Write reads it and what it is to hold, whether Write
// saves it. It may throw, and nothing is saved then.
using SaveCheck = std::function<bool(const std::string& now, const std::string& next)>;

void Write(const std::string& file, const std::string& section, const std::string& key,
           const std::string& value, Where where, char separator, bool shell_export,
           mode_t new_file_mode = DEFFILEMODE, const SaveCheck& may_save = {});
// The file beside `file` through which Write rewrites it, which a kill may leave.
std::string TemporaryFor(const std::string& file);

}  // namespace ZORInsIniFile
