// File streams and the line-by-line handling of text files.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "setupbase/io/path.h"

namespace ZORInsIO {

// Binary streams. A file that cannot be opened gives a stream in the failed state. Without
// std::ios::app an output file is emptied. Running as root, an input file is reached as OpenToRead
// does: a link that the rule refuses throws.
std::ifstream GetInputFileStream(const std::string& file, std::ios::openmode mode = std::ios::in);
std::ifstream GetInputFileStream(const Path& file, std::ios::openmode mode = std::ios::in);
std::ofstream GetOutputFileStream(const std::string& file, std::ios::openmode mode = std::ios::out);
std::ofstream GetOutputFileStream(const Path& file, std::ios::openmode mode = std::ios::out);

// std::getline for lines that end in LF or CR LF.
std::istream& GetLine(std::istream& stream, std::string& line);

// The lines that GetLine gives. Nothing, with the reason in errno and the call that failed in
// `failed_call` when given, unless the file could be read to its end.
std::optional<std::vector<std::string>> ReadLines(const std::string& file,
                                                  const char** failed_call = nullptr);

// All that the stream still holds; its state is not changed, so a read error only shortens the
// text. Where that matters, use ReadWholeFile.
std::string InputStreamToString(const std::istream& stream);

// Replaces `old_text` in every line of the file and returns how often; a match never spans a
// line's end. When anything was replaced the file is rewritten in place, each line keeping the end
// it had ("\n", "\r\n", or none on the last line): a crontab's last line still counts, and what a
// later edit appends starts a line of its own.
// Throws std::runtime_error when the file cannot be read or the new text cannot be written. A
// `new_text` that is a password is written as RewriteFileInPlace writes a private content.
int ReplaceInLines(const std::string& file, const std::string& old_text,
                   const std::string& new_text, bool new_text_is_secret = false);
// The file beside `file` through which ReplaceInLines rewrites it, which a kill may leave.
std::string ReplaceInLinesTemporaryFor(const std::string& file);

}  // namespace ZORInsIO
