// Text on the standard output, laid out for a terminal of 80 columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

bool IsScreenATerminal();
// The usable size: the terminal's, but no wider than 80 columns. Output that goes to no terminal,
// such as a file or a pipe that a script reads, has no limit of columns: its lines stay whole.
std::size_t ScreenColumns();
std::size_t ScreenRows();

// Breaks UTF-8 text at its line feeds, and at blanks where a line is too long. A line keeps its
// indentation when it is broken; a word, which may be a path, is never cut.
std::vector<std::string> Wrap(std::string_view text, std::size_t columns);

// Writes the text as it is, at once.
void Write(std::string_view text);
// Writes the text as whole, wrapped lines.
void Print(std::string_view text = {});
void PrintHeading(std::string_view title);

}  // namespace console
