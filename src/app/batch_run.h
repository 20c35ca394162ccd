#pragma once
// A run that writes each song to a file of its own in a folder (--out-dir):
// the songs in name order (a shard of them with --shard K/N), rendered by
// several synthesizers at once (SongJobs), each file written under a
// temporary name and renamed when complete, a manifest line per song
// (--manifest), and the songs a manifest says are done passed by
// (--resume). An existing file is overwritten only when the manifest lists
// it as this renderer's.

#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "output/play_mode.h"

namespace ondalyre {

struct BatchProgress {
  size_t done = 0;   // songs taken back so far, passed-by ones included
  size_t total = 0;  // songs of the run
  int failed = 0;
  double elapsed = 0.0;        // seconds since the start
  double audio_seconds = 0.0;  // of the songs written so far
};

struct BatchReport {
  int ok = 0;
  int failed = 0;
  int silent = 0;
  int skipped = 0;  // done before (--resume), or members that are no songs
  bool stopped = false;
};

struct BatchHooks {
  std::function<bool()> stop;                          // true once the run must end
  std::function<void(const BatchProgress&)> progress;  // after each song
  std::function<void()> before_messages;               // before a song's messages are said
};

// The songs `songs` (archives and directories expanded; `named` are the
// names the user gave) into settings().out_dir with the current
// synthesizer's output mode `mode`. Returns 0 when every song was written
// (or passed by), 1 otherwise.
int run_batch(const RunRecipe& recipe, const std::vector<std::string>& named,
              std::vector<std::string> songs, const std::vector<CtlInterface*>& interfaces,
              PlayMode& mode, const BatchHooks& hooks, BatchReport* report);

// The processors this process may run on.
int available_processors();

}  // namespace ondalyre
