#include "console/app/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "setupbase/text/strings.h"

namespace console {
namespace {

using ZORInsString::CountCharacters;

constexpr unsigned short kUsualColumns = 80;
constexpr unsigned short kUsualRows = 24;

winsize ScreenSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = kUsualColumns;
    size.ws_row = kUsualRows;
  }
  return size;
}

void WrapLine(std::string_view text, std::size_t columns, std::vector<std::string>& lines) {
  const std::string indent{text.substr(0, text.find_first_not_of(' '))};
  std::string line;
  while (!text.empty()) {
    const std::size_t word_start = text.find_first_not_of(' ');
    if (word_start == std::string_view::npos) break;
    const std::string_view spaced_word = text.substr(0, text.find(' ', word_start));
    if (!line.empty() && CountCharacters(line) + CountCharacters(spaced_word) > columns) {
      lines.push_back(std::move(line));
      line = indent;
      line += spaced_word.substr(word_start);
    } else {
      line += spaced_word;
    }
    text.remove_prefix(spaced_word.size());
  }
  lines.push_back(std::move(line));
}

}  // namespace

bool IsScreenATerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t ScreenColumns() {
  if (!IsScreenATerminal()) return std::numeric_limits<std::size_t>::max();
  return std::min(ScreenSize().ws_col, kUsualColumns);
}

std::size_t ScreenRows() { return ScreenSize().ws_row; }

std::vector<std::string> Wrap(std::string_view text, std::size_t columns) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string> lines;
  for (std::string& line : ZORInsString::Split(text, '\n', /*keep_empty=*/true)) {
    std::erase(line, '\r');
    WrapLine(line, columns, lines);
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

void Write(std::string_view text) { std::cout << text << std::flush; }

void Print(std::string_view text) {
  // A write that failed once would otherwise silence every later line, such as those that say
  // what a rollback could not put back.
  std::cout.clear();
  const std::vector<std::string> lines = Wrap(text, ScreenColumns());
  for (const std::string& line : lines) std::cout << line << '\n';
  std::cout.flush();
  // Where the output cannot take it, a full disk or a closed pipe, the line goes to the error
  // output, so that what went wrong still reaches whoever ran the installer.
  if (!std::cout) {
    for (const std::string& line : lines) std::cerr << line << '\n';
    std::cerr.flush();
  }
}

void PrintHeading(std::string_view title) {
  Print();
  Print(title);
  Print(std::string(std::min(CountCharacters(title), ScreenColumns()), '='));
}

}  // namespace console
