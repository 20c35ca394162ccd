#pragma once
// Names the user gives the playlist, turned into one name per song: archive
// names become their members (expand_file_names), and a directory (a name
// that still is one after that) becomes its ordinary files, hidden ones
// left out, subdirectories followed, in name order. Names of files that do
// not exist stay: the player reports them when it comes to them.

#include <string>
#include <vector>

namespace ondalyre {

// At most this many names come out of one directory.
constexpr size_t DIRECTORY_NAMES_MAX = 100000;

std::vector<std::string> expand_song_names(const std::vector<std::string>& names);

}  // namespace ondalyre
