#pragma once
// The argument fields of a WRD command: its argument text split at "," and
// ";". Numbers of "@" commands are decimal (an empty field is 0); numbers of
// "^" commands are decimal, or hexadecimal after "$" (an empty field is
// WRD_NOARG); colours are hexadecimal. Leading blanks and a sign are
// allowed; values saturate at the int range, and digits beyond the number
// end it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ondalyre {

class WrdFields {
 public:
  explicit WrdFields(std::string_view arguments);

  size_t size() const { return fields_.size(); }
  std::string_view text(size_t i) const { return i < fields_.size() ? fields_[i] : ""; }
  // Whether field i was given and holds more than blanks.
  bool filled(size_t i) const;

  // Field i as a number; `empty` when it is absent or blank.
  int32_t decimal(size_t i, int32_t empty = 0) const;
  int32_t extended(size_t i) const;
  int32_t hex(size_t i, int32_t empty = 0) const;

 private:
  std::vector<std::string_view> fields_;
};

// Clamps a value to what an event carries (0..65535).
int wrd_event_value(int64_t value);

}  // namespace ondalyre
