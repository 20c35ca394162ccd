/*
 * Expands archive names first, then tests each result for being a directory, whose files
 * list_directory appends as one sorted block; other names pass through in their order.
 */
#include "gui/song_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "streams/archive_list.h"

namespace ondalyre {

namespace {

namespace fs = std::filesystem;

bool hidden(const fs::path& path) {
  const std::string leaf = path.filename().string();
  return !leaf.empty() && leaf[0] == '.';
}

// The ordinary files under `dir`, sorted; hidden files and directories are
// skipped, symbolic links to directories are not followed.
void list_directory(const fs::path& dir, std::vector<std::string>& out) {
  std::vector<std::string> found;
  std::error_code error;
  // With the error_code forms a failure to open or step ends the walk instead of throwing, and the
  // names found so far are kept.
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    if (hidden(entry.path())) {
      // Skipping the entry alone would still let the walk descend into it.
      if (entry.is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(error)) continue;
    found.push_back(entry.path().string());
    if (found.size() >= DIRECTORY_NAMES_MAX) break;
  }
  // Iteration order is unspecified; only this directory's names are sorted, so earlier ones in out
  // keep their place.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

std::vector<std::string> expand_song_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : expand_file_names(names)) {
    std::error_code error;
    if (!name.empty() && fs::is_directory(name, error))
      list_directory(name, out);
    else
      out.push_back(name);
  }
  return out;
}

}  // namespace ondalyre
