/*
 * Finds files by testing candidate paths in order and taking the first regular file. Filesystem
 * errors become empty paths instead of exceptions, so callers test for empty. The built-in
 * configuration is parsed only once a bank has been found.
 */
#include "app/default_config.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/search_path.h"
#include "instruments/config_reader.h"

namespace ondalyre {

namespace fs = std::filesystem;

// Order 1: patches and SoundFonts named by any other configuration answer
// first.
const char* const BUILTIN_CONFIGURATION = "soundfont ondalyre.sf2 order=1\n";

namespace {

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

fs::path program_directory() {
  std::error_code ec;
  // On Linux this link names the running executable itself, however it was started.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

std::string find_config_file(const fs::path& program_dir) {
  std::vector<fs::path> candidates;
  // An empty directory would leave a bare file name, looked up in the working directory.
  if (!program_dir.empty()) candidates.push_back(program_dir / "ondalyre.cfg");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty variable counts as unset. A set one rules out the HOME candidate even if it holds no
  // file.
  if (xdg && *xdg)
    candidates.push_back(fs::path(xdg) / "ondalyre" / "ondalyre.cfg");
  else if (home && *home)
    candidates.push_back(fs::path(home) / ".config" / "ondalyre" / "ondalyre.cfg");
  candidates.push_back("/etc/ondalyre/ondalyre.cfg");
  for (const auto& c : candidates)
    if (is_file(c)) return c.string();
  return {};
}

fs::path find_bundled_bank(const fs::path& program_dir) {
  if (program_dir.empty()) return {};
  for (const fs::path& dir : {program_dir, program_dir / ".." / "share" / "ondalyre"}) {
    fs::path bank = dir / "ondalyre.sf2";
    // Turns /usr/bin/../share/ondalyre/ondalyre.sf2 into /usr/share/ondalyre/ondalyre.sf2.
    if (is_file(bank)) return bank.lexically_normal();
  }
  return {};
}

fs::path read_builtin_configuration(const fs::path& program_dir) {
  fs::path bank = find_bundled_bank(program_dir);
  if (bank.empty()) return {};
  add_search_dir(bank.parent_path().string().c_str());
  parse_config_file(BUILTIN_CONFIGURATION, 1);
  return bank;
}

}  // namespace ondalyre
