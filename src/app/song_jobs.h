#pragma once
// The songs of a run rendered on several threads at once. Each thread has a
// synthesizer of its own, set up from the run's recipe as the run's own
// synthesizer was, renders one song at a time into a scratch file in the
// run's output format (data only, no header) and keeps the song's messages;
// the run takes the songs back in their order and appends their data to its
// own output, so that the file it writes is the one a single thread writes.
//
// A thread runs ahead of the songs taken back by at most twice the number of
// jobs, which bounds the scratch space.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/capture_interface.h"
#include "app/startup.h"
#include "output/play_mode.h"

namespace ondalyre {

class FileOutputMode;

struct RenderedSong {
  int result = 0;     // play_song_file's code; -1 when the song failed
  bool read = false;  // the song was read and its data follows
  // Messages said before the song was read (the output file is created
  // there), then the rest.
  size_t messages_before_read = 0;
  std::vector<CapturedMessage> messages;
  int data_fd = -1;      // the song's data, read from its start; -1 for none
  bool no_song = false;  // a member that is no song, passed by (not a failure)
  bool finished = false;

  // With a file per song: what was written and measured.
  bool written = false;  // the file is complete under its name
  int64_t frames = 0;
  int rate = 0;
  bool silent = true;
  double peak_dbfs = 0.0;
  double loudness_lufs = 0.0;
  int64_t clipped = 0;
  int notes_cut = 0;
  int notes_lost = 0;
  double cpu_seconds = 0.0;
  std::vector<std::string> banks;  // the SoundFonts of the synthesizer
};

struct SongJobsOptions {
  // Parallel to the names, or empty: the members of archives and
  // directories, which are passed by when they are no songs.
  std::vector<bool> members;
  // Parallel to the names, or empty: the file each song is written to, with
  // its header, through a temporary name beside it renamed once complete;
  // empty for the run's one output (scratch data taken back).
  std::vector<std::string> files;
};

class SongJobs {
 public:
  // Starts `jobs` threads over `names`. `interfaces` are the run's (their
  // letters and descriptions are copied); `output` is the run's output mode,
  // whose kind, rate, encoding and parameters the threads render with.
  SongJobs(const RunRecipe& recipe, std::vector<std::string> names, int jobs,
           const std::vector<CtlInterface*>& interfaces, const PlayMode& output,
           SongJobsOptions options = {});
  // Stops the threads (ending their songs) and joins them.
  ~SongJobs();
  SongJobs(const SongJobs&) = delete;
  SongJobs& operator=(const SongJobs&) = delete;

  // Waits until song `index` is rendered, calling `give_up` every 100 ms:
  // null once it returns true. The songs are taken in order.
  RenderedSong* wait(size_t index, const std::function<bool()>& give_up);
  // The caller is done with song `index`: its scratch data goes.
  void release(size_t index);
  // Asks every thread to end its song and take no more.
  void stop();

 private:
  void run_jobs();
  bool take_song(size_t* index);
  void render_song(size_t index, PlayMode& mode, CaptureInterface& capture);
  void render_song_file(size_t index, FileOutputMode& mode, CaptureInterface& capture);
  void publish(size_t index, RenderedSong song);

  const RunRecipe recipe_;
  const std::vector<std::string> names_;
  const std::vector<bool> members_;
  const std::vector<std::string> files_;
  std::vector<const CtlInterface*> interfaces_;
  const int mode_id_;
  const int rate_;
  const int encoding_;
  const std::array<int, 5> parameters_;
  size_t window_;
  std::string scratch_dir_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RenderedSong> songs_;
  size_t next_to_take_ = 0;
  size_t released_ = 0;  // songs before this one were taken back
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace ondalyre
