#pragma once
// A private-profile file: sections "[name]" holding "key=value" lines. Section
// and key names compare without regard to case; blanks around names and
// values are dropped, and a value in matching double quotes loses them. The
// first section and key of a name count; lines that are neither (comments
// starting with ';', anything else) are kept as they are. A key whose value
// is "INVALID PARAMETER" (any case) counts as absent.
//
// Writing replaces the key's line, or adds it at the end of its section (the
// section at the end of the file when it is new), and keeps every other line.
// save() writes a new file beside the old one and renames it over, so a
// failed write (a full disk) leaves the old file as it was; a symbolic link
// stays a link to the file it names, and the file keeps its permissions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondalyre {

class IniFile {
 public:
  // A larger file is not read (nor written over).
  static constexpr size_t MAX_FILE_SIZE = 1 << 20;

  // Reads `path`. A missing file is an empty profile (true); a file that
  // exists but cannot be read, or is too large, gives false and an
  // explanation in *error.
  bool load(const std::string& path, std::string* error);
  // The profile from text (tests, and load).
  void parse(std::string_view text);

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  void set(std::string_view section, std::string_view key, std::string_view value);

  std::string text() const;
  // false with an explanation in *error when the file cannot be written
  // (read-only, no space, no directory); the old file is then unchanged.
  bool save(const std::string& path, std::string* error) const;

 private:
  // The line index of the section's header, or npos.
  size_t find_section(std::string_view section) const;
  // The line index of the key inside the section starting at `header`, or npos.
  size_t find_key(size_t header, std::string_view key) const;

  std::vector<std::string> lines_;
};

}  // namespace ondalyre
