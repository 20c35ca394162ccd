// The wildcard matcher of archive member names.
#include "streams/wildcard.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace ondalyre {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned char fold(unsigned char c, bool ignore_case) {
  return ignore_case ? static_cast<unsigned char>(std::tolower(c)) : c;
}

// One literal character of the pattern at *p (an escape or a plain one);
// moves *p past it. -1 when the pattern ends inside an escape.
int literal(const char** p) {
  const char* at = *p;
  if (*at != '\\') {
    *p = at + 1;
    return static_cast<unsigned char>(*at);
  }
  // hex_value gives -1 for the NUL, so these tests stop before they pass the pattern's end. "\x41"
  // gives 65, the letter "A"; with fewer than two hex digits the "x" is taken as a plain
  // character.
  if (at[1] == 'x' && hex_value(at[2]) >= 0 && hex_value(at[3]) >= 0) {
    *p = at + 4;
    return hex_value(at[2]) << 4 | hex_value(at[3]);
  }
  // A lone backslash at the end of the pattern stands for itself.
  if (at[1] == '\0') {
    *p = at + 1;
    return '\\';
  }
  *p = at + 2;
  return static_cast<unsigned char>(at[1]);
}

// Matches c against the set that starts after "[" at *p; moves *p past the
// closing "]". -1 when the set is not closed.
int match_set(const char** p, unsigned char c, bool ignore_case) {
  const char* at = *p;
  bool negate = false;
  if (*at == '!') {
    negate = true;
    ++at;
  }
  bool found = false;
  bool first = true;
  while (*at != '\0' && (first || *at != ']')) {
    int low =
        first && (*at == ']' || *at == '-') ? static_cast<unsigned char>(*at++) : literal(&at);
    first = false;
    int high = low;
    // A "-" just before the closing bracket makes no range: "[a-]" matches "a" and "-".
    if (at[0] == '-' && at[1] != ']' && at[1] != '\0') {
      ++at;
      high = literal(&at);
    }
    if (low > high) std::swap(low, high);
    if (c >= low && c <= high) found = true;
    // The range keeps its case and c is tried in both, so "B" matches "[a-c]".
    if (ignore_case) {
      const int lower = std::tolower(c), upper = std::toupper(c);
      if ((lower >= low && lower <= high) || (upper >= low && upper <= high)) found = true;
    }
  }
  if (*at != ']') return -1;
  *p = at + 1;
  return found != negate;
}

// Each star followed by more pattern recurses over the possible starts in the name.
// WILDCARD_NO_MATCH lets it try the next start. WILDCARD_ABORT passes straight up through the
// enclosing stars: once the name has run out, a later start leaves even fewer characters.
int match(const char* p, const char* s, bool ignore_case, int depth) {
  if (depth > 64) return WILDCARD_ABORT;  // runaway patterns of many stars
  while (*p != '\0') {
    switch (*p) {
      case '*': {
        while (*p == '*') ++p;
        if (*p == '\0') return WILDCARD_MATCH;
        // "*.txt" on "a.txt" fails at "a" and matches at ".txt". The empty rest is not tried, as
        // the pattern left here needs at least one character.
        for (; *s != '\0'; ++s) {
          const int r = match(p, s, ignore_case, depth + 1);
          if (r != WILDCARD_NO_MATCH) return r;
        }
        return WILDCARD_ABORT;
      }
      case '?':
        if (*s == '\0') return WILDCARD_ABORT;
        ++p;
        ++s;
        break;
      case '[': {
        if (*s == '\0') return WILDCARD_ABORT;
        const char* at = p + 1;
        const int r = match_set(&at, static_cast<unsigned char>(*s), ignore_case);
        // An unclosed set gives -1 and counts as no match.
        if (r <= 0) return WILDCARD_NO_MATCH;
        p = at;
        ++s;
        break;
      }
      default: {
        if (*s == '\0') return WILDCARD_ABORT;
        const int want = literal(&p);
        const auto have = static_cast<unsigned char>(*s);
        if (fold(static_cast<unsigned char>(want), ignore_case) != fold(have, ignore_case))
          return WILDCARD_NO_MATCH;
        ++s;
        break;
      }
    }
  }
  return *s == '\0' ? WILDCARD_MATCH : WILDCARD_NO_MATCH;
}

}  // namespace

// Compare the result with WILDCARD_MATCH: WILDCARD_ABORT is -1 and would pass as true in a plain
// test.
int wildcard_match(const char* pattern, const char* name, bool ignore_case) {
  if (std::strcmp(pattern, "*") == 0) return WILDCARD_MATCH;
  return match(pattern, name, ignore_case, 0);
}

// literal() consumes an escape whole, so "a\*b" is literal text and gives "a*b". On false, *text
// may hold the part before the wildcard.
bool wildcard_literal(const char* pattern, std::string* text) {
  text->clear();
  if (std::strcmp(pattern, "*") == 0) return false;
  for (const char* p = pattern; *p != '\0';) {
    if (*p == '*' || *p == '?' || *p == '[') return false;
    *text += static_cast<char>(literal(&p));
  }
  return true;
}

std::string fold_member_name(const char* name) {
  std::string folded;
  for (const char* c = name; *c != '\0'; ++c)
    folded += static_cast<char>(fold(static_cast<unsigned char>(*c), true));
  return folded;
}

// "a[1]" becomes "a\[1]"; the "]" needs no escape, since it is special only inside a set.
std::string wildcard_escape(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    if (std::strchr("*?[\\", *c)) out += '\\';
    out += *c;
  }
  return out;
}

}  // namespace ondalyre
