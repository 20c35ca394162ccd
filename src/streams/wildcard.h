#pragma once
// Wildcard patterns for archive member names: "*" any run, "?" any one
// character, "[...]" a set with ranges ("!" first negates; "]" or "-" right
// after the bracket is literal), "\xHH" the character with that code, "\c"
// the character c. A pattern that is exactly "*" matches everything.

#include <string>

namespace ondalyre {

enum : int {
  WILDCARD_ABORT = -1,  // the name ran out while the pattern still needed characters
  WILDCARD_NO_MATCH = 0,
  WILDCARD_MATCH = 1,
};

int wildcard_match(const char* pattern, const char* name, bool ignore_case);

// True when the pattern holds no "*", "?" or "[" (escapes aside): it then
// matches just the text put into *text (with case ignored as asked).
bool wildcard_literal(const char* pattern, std::string* text);

// `name` with its case folded as the matcher folds it when it ignores case.
std::string fold_member_name(const char* name);

// The text with "*", "?", "[" and "\\" escaped by a backslash, so that it
// matches itself as a pattern.
std::string wildcard_escape(const char* text);

}  // namespace ondalyre
