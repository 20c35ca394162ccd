/*
 * Opens and closes the play mode around the songs of a run, on one of two paths chosen by
 * per_song(). A mode that writes no file is opened in before_song and closed in after_song; a file
 * is opened by the first song_read that succeeds and closed by finish. Callers can make the same
 * calls in both cases, as those that do not apply leave the mode alone. A failure stays in failed_
 * for the rest of the run.
 */
#include "app/run_output.h"

#include <sys/stat.h>

#include <utility>

#include "output/ctl_interface.h"
#include "streams/files_read.h"

namespace ondalyre {

namespace {

bool same_file(const struct stat& a, const std::string& name) {
  struct stat b {};
  return ::stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

RunOutput::RunOutput(PlayMode& mode, std::vector<std::string> songs)
    : mode_(mode), songs_(std::move(songs)) {}

RunOutput::~RunOutput() { finish(); }

bool RunOutput::before_song() {
  if (!per_song()) return !failed_;
  if (mode_.open() != 0) failed_ = true;
  return !failed_;
}

const std::string* RunOutput::song_at_output() const {
  struct stat output {};
  // When stat fails, as for a name not yet there, no song can be matched.
  if (::stat(mode_.output_name.c_str(), &output) != 0) return nullptr;
  for (const std::string& song : songs_) {
    if (song == "-") continue;
    if (same_file(output, song)) return &song;
    // An archive member: the archive is the file read.
    size_t hash = song.find('#');
    if (hash != std::string::npos && hash > 0 && same_file(output, song.substr(0, hash)))
      return &song;
  }
  return nullptr;
}

bool RunOutput::song_read() {
  if (per_song() || file_open_) return !failed_;
  if (failed_) return false;
  // Both checks come before open, which creates the file: afterwards the song's contents could
  // already be gone.
  if (const std::string* song = song_at_output()) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: is the song %s; not overwriting it",
            mode_.output_name.c_str(), song->c_str());
    failed_ = true;
    return false;
  }
  // Nor anything else the run has read: its configuration, banks, patches
  // and scripts.
  if (const std::string* read = read_as(mode_.output_name)) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: is %s, which this run reads; not overwriting it",
            mode_.output_name.c_str(), read->c_str());
    failed_ = true;
    return false;
  }
  if (mode_.open() != 0) {
    failed_ = true;
    return false;
  }
  file_open_ = true;
  return true;
}

void RunOutput::after_song() {
  if (per_song()) mode_.close();
}

void RunOutput::finish() {
  // A second call, such as the destructor's after an explicit finish, does nothing.
  if (!file_open_) return;
  mode_.close();
  file_open_ = false;
}

}  // namespace ondalyre
