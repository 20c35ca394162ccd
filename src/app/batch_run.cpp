/*
 * Turns a sorted list of songs into one output file each and returns a process-style result, 0 or
 * 1. run_batch first checks the settings and the output folder, then fixes every song's file name,
 * cuts out the shard, and sorts the songs into passed by, refused and to do. Only the last group
 * goes to SongJobs, whose results are taken back in list order, so messages, manifest lines and
 * progress follow that order even if songs finish in another. The report's counters are raised
 * along the way and decide the closing message and the result.
 */
#include "app/batch_run.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/manifest.h"
#include "app/output_names.h"
#include "app/song_jobs.h"
#include "core/settings.h"
#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/file_writer.h"
#include "streams/archive.h"

namespace ondalyre {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Why a song cannot be read as a plain file, or "" when nothing is known
// against it: a song that is a directory or a FIFO would block or fail.
std::string unreadable_reason(const std::string& song) {
  if (song == "-") return {};
  std::string archive, member;
  if (split_archive_member_name(song.c_str(), &archive, &member)) return {};
  // A leading "file:" is cut off because stat needs the bare path.
  std::string path = song.rfind("file:", 0) == 0 ? song.substr(5) : song;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};  // opening says why
  if (S_ISDIR(info.st_mode)) return "is a directory (end its name in / for its songs)";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  return {};
}

// The last error among a song's messages: what the manifest says of it.
std::string failure_text(const std::vector<CapturedMessage>& messages) {
  // Searched from the end, so with several errors the latest one is given.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->kind == MSG_ERROR || it->kind == MSG_FATAL) return it->text;
  return "not rendered";
}

}  // namespace

int available_processors() {
  cpu_set_t set;
  // The affinity mask counts only the processors this process may use, which can be fewer than the
  // machine has. The fallback may report 0 when the count is unknown, hence the floor of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int run_batch(const RunRecipe& recipe, const std::vector<std::string>& named,
              std::vector<std::string> songs, const std::vector<CtlInterface*>& interfaces,
              PlayMode& mode, const BatchHooks& hooks, BatchReport* report) {
  const Settings& s = settings();
  *report = BatchReport{};
  auto* file_mode = dynamic_cast<FileOutputMode*>(&mode);
  // These checks come before the folder is created, so a refused run leaves nothing on disk.
  if (file_mode == nullptr || mode.output_name == "-" || mode.id_character == 'd') {
    message(MSG_ERROR, LEVEL_NORMAL,
            "--out-dir: choose a file format with -O (w, a, u or r); %s writes no files",
            mode.description.c_str());
    return 1;
  }
  if (s.stems != 0 && (s.do_reverb_flag || s.opt_reverb_control || s.presence_balance != -1)) {
    message(MSG_ERROR, LEVEL_NORMAL,
            "--stems: the stems add up to the mix only without reverb (-r, -E r) and presence "
            "balance (-b)");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(s.out_dir, ec);
  if (ec || !fs::is_directory(s.out_dir)) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", s.out_dir.c_str(),
            ec ? ec.message().c_str() : "not a directory");
    return 1;
  }

  // The whole list in name order, named as a whole (so that every shard
  // gives a song the same file), then this shard of it: the shards of one
  // list, whoever renders them, are its songs exactly once.
  std::sort(songs.begin(), songs.end());
  // unique drops only neighbouring duplicates, so it relies on the sort above; a song listed twice
  // would otherwise be rendered twice.
  songs.erase(std::unique(songs.begin(), songs.end()), songs.end());
  OutputNames names(named, output_extension(mode.id_character));
  std::vector<std::string> all_files;
  all_files.reserve(songs.size());
  for (const std::string& song : songs)
    all_files.push_back((fs::path(s.out_dir) / names.relative_path(song)).string());
  if (s.shard_count > 0) {
    std::vector<std::string> part, part_files;
    // Songs are dealt out in turn: with 7 songs and 3 shards, shard 1 takes indexes 0, 3 and 6,
    // shard 2 takes 1 and 4, shard 3 takes 2 and 5. songs and all_files must be cut alike, as they
    // are paired by index below.
    for (size_t i = 0; i < songs.size(); ++i)
      if (static_cast<int>(i % static_cast<size_t>(s.shard_count)) == s.shard_index - 1) {
        part.push_back(songs[i]);
        part_files.push_back(all_files[i]);
      }
    songs = std::move(part);
    all_files = std::move(part_files);
  }

  ManifestWriter manifest;
  std::map<std::string, std::string> done;
  std::set<std::string> ours;
  if (!s.manifest.empty()) {
    if (s.resume) done = completed_songs(s.manifest);
    // Filled even without --resume, so a plain rerun with the same manifest may replace the files
    // it lists. Without a manifest the set stays empty and any existing file is refused.
    for (const std::string& out : manifest_outputs(s.manifest)) ours.insert(out);
    if (!manifest.open(s.manifest)) return 1;
  } else if (s.resume) {
    message(MSG_ERROR, LEVEL_NORMAL, "--resume needs the --manifest of the run it goes on with");
    return 1;
  }

  // Looked up once a song: a collection may hold a hundred thousand names.
  const std::set<std::string> named_set(named.begin(), named.end());
  std::vector<std::string> todo, files;
  std::vector<bool> members;
  std::vector<ManifestEntry> refused;  // failed before rendering, in song order
  for (size_t k = 0; k < songs.size(); ++k) {
    const std::string& song = songs[k];
    const std::string& file = all_files[k];
    // A song counted as done whose output file has since gone is rendered again.
    if (const auto it = done.find(song); it != done.end() && fs::exists(it->second)) {
      ++report->skipped;
      continue;
    }
    std::string reason = unreadable_reason(song);
    // symlink_status does not follow links, so a dangling link at the output name also counts as
    // an existing file.
    if (reason.empty() && fs::exists(fs::symlink_status(file)) && ours.count(file) == 0)
      reason = file + " exists and was not written by this renderer; not overwriting it";
    if (!reason.empty()) {
      ManifestEntry entry;
      entry.input = song;
      entry.status = "failed";
      // A reason about the output file already begins with its path; the others need the song's
      // name put in front.
      if (reason.find(file) == 0) {
        entry.message = reason;
      } else {
        entry.message = song;
        entry.message += ": ";
        entry.message += reason;
      }
      refused.push_back(entry);
      continue;
    }
    todo.push_back(song);
    files.push_back(file);
    // True for a song the user did not name, one that came from expanding an archive or directory.
    members.push_back(named_set.count(song) == 0);
  }
  for (const ManifestEntry& entry : refused) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s", entry.message.c_str());
    manifest.write(entry);
    ++report->failed;
  }

  const int jobs = s.jobs_given ? s.jobs : available_processors();
  SongJobsOptions options;
  options.members = members;
  options.files = files;
  BatchProgress progress;
  // With 10 songs, 3 passed by and 1 refused, the total is 6 + 3 + 1 = 10 and done starts at 4.
  progress.total = todo.size() + static_cast<size_t>(report->skipped) + refused.size();
  progress.done = static_cast<size_t>(report->skipped) + refused.size();
  progress.failed = report->failed;
  const Clock::time_point start = Clock::now();
  if (hooks.progress) hooks.progress(progress);
  {
    // No more jobs than songs: 8 jobs for 3 songs become 3, and an empty list still asks for 1.
    SongJobs run(recipe, todo,
                 std::min<int>(jobs, static_cast<int>(std::max<size_t>(todo.size(), 1))),
                 interfaces, mode, std::move(options));
    for (size_t i = 0; i < todo.size(); ++i) {
      RenderedSong* song = run.wait(i, hooks.stop);
      // Leaves before the song's messages are said or an entry is written, so an interrupted song
      // is neither counted nor given a manifest line by this run.
      if (song == nullptr || is_stop_code(song->result)) {
        report->stopped = true;
        break;
      }
      if (hooks.before_messages) hooks.before_messages();
      say_captured(song->messages);
      ManifestEntry entry;
      entry.input = todo[i];
      // Something that turned out to be no song counts as skipped and gets no manifest line.
      if (song->no_song) {
        ++report->skipped;
      } else {
        if (song->written) {
          entry.output = files[i];
          entry.status = song->silent ? "silent" : "ok";
          entry.frames = song->frames;
          entry.rate = song->rate;
          // 441000 frames at a rate of 44100 give 10.0 seconds; a rate of 0 gives 0 instead of a
          // division by zero.
          entry.seconds = song->rate > 0 ? static_cast<double>(song->frames) / song->rate : 0.0;
          entry.peak_dbfs = song->peak_dbfs;
          entry.loudness_lufs = song->loudness_lufs;
          entry.clipped = song->clipped;
          entry.notes_cut = song->notes_cut;
          entry.notes_lost = song->notes_lost;
          progress.audio_seconds += entry.seconds;
          ++(song->silent ? report->silent : report->ok);
        } else {
          entry.status = "failed";
          entry.message = failure_text(song->messages);
          ++report->failed;
        }
        entry.banks = song->banks;
        entry.cpu_seconds = song->cpu_seconds;
        manifest.write(entry);
      }
      // Must come after the last use of song, which points at a result held by run.
      run.release(i);
      progress.done += 1;
      progress.failed = report->failed;
      progress.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (hooks.progress) hooks.progress(progress);
    }
    // Reached after an early break as well as after the last song.
    run.stop();
  }
  const int total = report->ok + report->failed + report->silent + report->skipped;
  message(MSG_INFO, LEVEL_NORMAL, "%d songs: %d ok, %d failed, %d silent, %d skipped%s", total,
          report->ok, report->failed, report->silent, report->skipped,
          report->stopped ? "; stopped before the end" : "");
  // Silent and skipped songs do not spoil the result; a single failure or an early stop does.
  return report->failed == 0 && !report->stopped ? 0 : 1;
}

}  // namespace ondalyre
