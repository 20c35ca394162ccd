/*
 * Keeps the file search directories in a per-synthesizer record, so threads bound to different
 * synthesizers see separate lists.
 */
#include "core/search_path.h"
#include "core/synth.h"

namespace ondalyre {
namespace {

struct SearchPath {
  std::vector<std::string> directories;  // most recently added first
};

SearchPath& search_state() { return synth_state<SearchPath>(); }

}  // namespace

void add_search_dir(const char* directory) {
  auto& directories = search_state().directories;
  // Null is stored as an empty string, and a repeated directory stays twice.
  directories.insert(directories.begin(), directory ? directory : "");
}

const std::vector<std::string>& search_path() { return search_state().directories; }

void clear_search_path() { search_state().directories.clear(); }

}  // namespace ondalyre
