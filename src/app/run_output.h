#pragma once
// The output of one run of a player: the songs of the terminal program's
// command line, or one pass through the GUI's playlist.
//
// A file is created only once the first song has been read, so that a run
// whose songs all fail leaves an existing file alone, and never when it is
// one of the run's songs or a file the run has read so far (its
// configuration, banks, patches, scripts: the same device and inode,
// whatever the names).
// It then stays open for the whole run: the songs follow each other in it and
// its length fields are patched once, at the end. The audio device and
// standard output are opened and closed around each song.

#include <string>
#include <vector>

#include "output/play_mode.h"

namespace ondalyre {

class RunOutput {
 public:
  RunOutput(PlayMode& mode, std::vector<std::string> songs);
  ~RunOutput();
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // Before a song: opens the device or standard output. False (after a
  // message) when it cannot be opened.
  bool before_song();
  // Once a song was read: creates the file on the first call. False (after a
  // message) when it cannot be created or is one of the songs.
  bool song_read();
  // After a song: closes the device or standard output.
  void after_song();
  // Closes the file, patching its header.
  void finish();

  // True once opening or creating failed.
  bool failed() const { return failed_; }
  // True while the file is open: a song was read into it.
  bool file_open() const { return file_open_; }

 private:
  bool per_song() const { return !mode_.writes_file(); }
  // The song that is the same file as the output, or null.
  const std::string* song_at_output() const;

  PlayMode& mode_;
  std::vector<std::string> songs_;
  bool file_open_ = false;
  bool failed_ = false;
};

}  // namespace ondalyre
