// Message catalogs: the texts that people read, by catalog name and key.
//
// A catalog is the UTF-8 file "<name>.msg", with one text on each line:
//
//   # A comment.
//   FileNotFound=The file {1} does not exist.\nCheck the path.
//
// The key ends at the first '=' and nothing is trimmed, so a text may begin with blanks. \n, \t and
// \\ stand for a line feed, a tab and a backslash; {1}, {2} and so on for the parameters.
//
// Each key is looked for in the folders of VEKMsgCatalogPath, which colons separate, and then in
// the English catalogs inside this library. The first text wins, so a media adds or rewords single
// keys without repeating the others.
#pragma once

#include <span>
#include <string>

class VEKMsgCatalog {
 public:
  // The text of `key` with the parameters put in, or `default_text` as it is when the catalog or
  // the key is missing. A placeholder without a parameter stays. Safe on any thread.
  static std::string BuildMessage(const std::string& catalog, const std::string& key,
                                  std::span<const std::string> parameters,
                                  const std::string& default_text);
};
