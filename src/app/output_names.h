#pragma once
// The names of the files a run writes when each song gets one of its own:
// a song's name with the output format's extension (`song.mid` ->
// `song.wav`); members of archives keep their path below the archive's name
// (`pack.zip#a/b.mid` -> `pack.zip/a/b.wav`) and songs of a directory the
// user named keep theirs below the directory's name. The names are
// relative, never leave the output folder ("..", ".", empty and absolute
// parts are dropped, control characters become "_"), and a name that would
// be taken twice gets "-2", "-3", ... before its extension, in the order the
// songs are asked for.

#include <set>
#include <string>
#include <vector>

namespace ondalyre {

class OutputNames {
 public:
  // `named`: the song names the user gave (directories end in "/" or start
  // with "dir:"); `extension`: with its dot (".wav").
  OutputNames(const std::vector<std::string>& named, std::string extension);

  std::string relative_path(const std::string& song);

 private:
  std::vector<std::string> directories_;  // named directories, ending in "/"
  std::string extension_;
  std::set<std::string> taken_;
};

// The file extension of an output mode letter (".wav" for 'w'); ".raw" for
// one without a header.
std::string output_extension(int mode_id);

}  // namespace ondalyre
