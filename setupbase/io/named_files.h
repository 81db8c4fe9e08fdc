// Which words of a command line name files or folders that its program may read, as an interpreter
// reads its script or run-parts runs a folder.
//
// A program takes such a file from among its arguments, after options and their values that
// differ from one program to the next, and some take it from inside an argument: the string that
// env -S splits ("sh run.sh"), an option's value (--script=run.sh), the words of a shell's -c
// command. So every word that may name a file counts, and the answer can only say too much, never
// too little. Code that a shell builds at run time ("$DIR/run.sh") names nothing that can be told
// in advance.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ZORInsIO {

// The words of `arguments` that may name a file: each argument whole, each blank-separated word of
// one that holds blanks, and of each of these: the word with its quotes taken off, each part
// between a shell's ";", "&", "|", "(", ")" and "`" ("run.sh;", "$(cat /t/x)"), what follows a
// leading redirection ("<run.sh", "2>log") or "@" (an argument file), what follows the first "="
// of a word, an absolute path that follows an option's letters in a word without "="
// ("-f/t/prog.sed"), each part that starts with "/" or "~" of a list that ":" separates in a word
// without "=" ("/usr/share:/t/lib"), a word that starts with "~" with the home folder put in as the
// shell puts it, and for a word with "*", "?" or "[" each path that it matches, or where it
// matches none the folder in which a match would have to be made. A relative pattern is matched in
// `folder`, the program's working folder, as a shell started there expands it; without one, and
// for a word that holds a "$" or is the test command "[", it names nothing.
std::vector<std::string> FileWords(const std::vector<std::string>& arguments,
                                   const std::string& folder = "");

// The path that `word` names for a program whose working folder is `folder`: the word itself when
// it is absolute, the word below `folder` when it holds a "/", and a bare name only where an entry
// of that name stands in `folder`, as an interpreter started there would open it. Nothing for any
// other word.
std::optional<std::string> NamedPath(const std::string& word, const std::string& folder);

}  // namespace ZORInsIO
