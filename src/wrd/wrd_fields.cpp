/*
 * Splits an argument text once, in the constructor, and converts a field to a number only when it
 * is asked for. The fields are views into the caller's text, which must therefore outlive the
 * object.
 */
#include "wrd/wrd_fields.h"

#include <algorithm>
#include <climits>

#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // In base 10 the letter "a" has the value 10, fails this test and so ends the number.
  return v < base ? v : -1;
}

int32_t parse_number(std::string_view s, int base) {
  s = trimmed(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t value = 0;
  for (char c : s) {
    const int d = digit_value(c, base);
    if (d < 0) break;
    // Capping after each digit keeps the sum from overflowing. The cap is one above INT32_MAX so
    // that -2147483648 can still be reached.
    value = std::min<int64_t>(value * base + d, int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

WrdFields::WrdFields(std::string_view arguments) {
  // Blank text gives no fields at all, while "," gives two empty ones; callers that check size()
  // depend on this.
  if (trimmed(arguments).empty()) return;
  size_t start = 0;
  // The extra round at i == size() closes the last field.
  for (size_t i = 0; i <= arguments.size(); ++i) {
    if (i == arguments.size() || arguments[i] == ',' || arguments[i] == ';') {
      fields_.push_back(arguments.substr(start, i - start));
      start = i + 1;
    }
  }
}

bool WrdFields::filled(size_t i) const { return !trimmed(text(i)).empty(); }

int32_t WrdFields::decimal(size_t i, int32_t empty) const {
  return filled(i) ? parse_number(text(i), 10) : empty;
}

int32_t WrdFields::extended(size_t i) const {
  if (!filled(i)) return WRD_NOARG;
  const std::string_view s = trimmed(text(i));
  return s.front() == '$' ? parse_number(s.substr(1), 16) : parse_number(s, 10);
}

int32_t WrdFields::hex(size_t i, int32_t empty) const {
  return filled(i) ? parse_number(text(i), 16) : empty;
}

int wrd_event_value(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, 0xFFFF));
}

}  // namespace ondalyre
