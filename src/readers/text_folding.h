#pragma once
// Blank folding of song titles and texts: leading blanks (space, tab, CR,
// LF) skipped, every tab, CR and LF made a space, runs of spaces collapsed
// into one, one trailing space dropped.

#include <string>
#include <string_view>

namespace ondalyre {

std::string fold_blanks(std::string_view text);

}  // namespace ondalyre
