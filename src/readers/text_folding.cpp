// Blank folding of song texts.

#include "readers/text_folding.h"

namespace ondalyre {

std::string fold_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  std::string out;
  out.reserve(text.size() - i);
  for (; i < text.size(); ++i) {
    const char c = blank(text[i]) ? ' ' : text[i];
    // Tabs and line ends are already spaces here, so a mixed run such as space, tab, LF leaves one
    // space.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  // Runs are already collapsed, so at most one space can trail.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace ondalyre
