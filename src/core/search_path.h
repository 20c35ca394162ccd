#pragma once
// The directories in which files named without a path are looked for. -L and
// the configuration's `dir` command put directories in front; open_file
// tries them in order, most recently added first.

#include <string>
#include <vector>

namespace ondalyre {

// Puts a copy of the directory in front of the search path.
void add_search_dir(const char* directory);
// The search path, most recently added first.
const std::vector<std::string>& search_path();
// Empties the search path (tests).
void clear_search_path();

}  // namespace ondalyre
