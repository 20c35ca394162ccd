/*
 * Renders songs on worker threads and hands them back by index. Each thread sets up its own
 * synthesizer in run_jobs and then loops: take_song gives the next index, render_song or
 * render_song_file renders it, and publish stores the result and wakes the caller. The caller gets
 * a result with wait and gives it up with release, which lets the threads move on to later songs.
 * lock_ guards songs_, next_to_take_ and released_; changed_ is signalled after a publish, a
 * release or a stop.
 */
#include "app/song_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/measured_output.h"
#include "app/stem_files.h"
#include "core/settings.h"
#include "core/synth.h"
#include "engine/engine_state.h"
#include "engine/play_song.h"
#include "instruments/sf2_entry.h"
#include "output/control_codes.h"
#include "output/file_writer.h"
#include "readers/read_song.h"

namespace ondalyre {

namespace {

// Where the song being rendered on this thread was read: the song-read hook
// is a plain function, and each thread renders one song at a time.
struct ReadMark {
  CaptureInterface* capture = nullptr;
  bool read = false;
  size_t messages_before = 0;
};

// Points to a local of render_song while a song plays there, and must be null again before that
// local ends. It stays null during render_song_file, where the hook does nothing.
thread_local ReadMark* current_mark = nullptr;

int mark_song_read() {
  if (current_mark != nullptr) {
    current_mark->read = true;
    current_mark->messages_before = current_mark->capture->message_count();
  }
  return 0;
}

std::string make_scratch_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/ondalyre-jobs-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

SongJobs::SongJobs(const RunRecipe& recipe, std::vector<std::string> names, int jobs,
                   const std::vector<CtlInterface*>& interfaces, const PlayMode& output,
                   SongJobsOptions options)
    : recipe_(recipe),
      names_(std::move(names)),
      members_(std::move(options.members)),
      files_(std::move(options.files)),
      interfaces_(interfaces.begin(), interfaces.end()),
      mode_id_(output.id_character),
      rate_(output.rate),
      encoding_(output.encoding),
      parameters_(output.parameters),
      // Scratch data waits for the songs before it; files do not.
      window_(files_.empty() ? static_cast<size_t>(std::max(jobs, 1)) * 2 : SIZE_MAX / 2),
      scratch_dir_(make_scratch_dir()),
      songs_(names_.size()) {
  if (scratch_dir_.empty()) {
    message(MSG_ERROR, LEVEL_NORMAL, "Cannot make a scratch directory for the jobs: %s",
            std::strerror(errno));
    // Without threads nobody would publish these songs, so they are marked here as finished
    // failures and wait returns at once.
    for (RenderedSong& song : songs_) {
      song.result = -1;
      song.finished = true;
    }
    return;
  }
  const int count = std::clamp(jobs, 1, static_cast<int>(std::max<size_t>(names_.size(), 1)));
  for (int i = 0; i < count; ++i) threads_.emplace_back(&SongJobs::run_jobs, this);
}

SongJobs::~SongJobs() {
  stop();
  // The threads use the descriptors and the scratch directory until they end, so neither is
  // touched before the joins.
  for (std::thread& t : threads_) t.join();
  for (RenderedSong& song : songs_)
    if (song.data_fd >= 0) ::close(song.data_fd);
  if (!scratch_dir_.empty()) ::rmdir(scratch_dir_.c_str());
}

void SongJobs::stop() {
  {
    // Set under the lock although it is atomic: otherwise a thread that has just tested its
    // condition but does not sleep yet would miss the wake-up.
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
}

RenderedSong* SongJobs::wait(size_t index, const std::function<bool()>& give_up) {
  if (index >= songs_.size()) return nullptr;
  std::unique_lock<std::mutex> guard(lock_);
  while (!songs_[index].finished) {
    // give_up runs with lock_ held, so it must not call stop or release. The timed wait has it
    // asked again even when no song is published.
    if (give_up && give_up()) return nullptr;
    changed_.wait_for(guard, std::chrono::milliseconds(100));
  }
  return &songs_[index];
}

void SongJobs::release(size_t index) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= songs_.size()) return;
    RenderedSong& song = songs_[index];
    if (song.data_fd >= 0) ::close(song.data_fd);
    song.data_fd = -1;
    song.messages.clear();
    // The largest index counts, so a release out of order does not pull the window back. With 4
    // jobs the window is 8: song 8 waits until song 0 is released, when 8 < 1 + 8.
    released_ = std::max(released_, index + 1);
  }
  changed_.notify_all();
}

bool SongJobs::take_song(size_t* index) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [&] {
    return stop_ || next_to_take_ >= names_.size() || next_to_take_ < released_ + window_;
  });
  if (stop_ || next_to_take_ >= names_.size()) return false;
  *index = next_to_take_++;
  return true;
}

void SongJobs::publish(size_t index, RenderedSong song) {
  {
    // The whole record is replaced under the lock, so a caller that sees finished set finds the
    // rest filled in.
    std::lock_guard<std::mutex> guard(lock_);
    song.finished = true;
    songs_[index] = std::move(song);
  }
  changed_.notify_all();
}

void SongJobs::run_jobs() {
  Synth synth;
  SynthBinding binding(synth);
  std::vector<std::unique_ptr<CaptureInterface>> stand_ins;
  std::vector<CtlInterface*> registry;
  for (const CtlInterface* like : interfaces_) {
    stand_ins.push_back(std::make_unique<CaptureInterface>(*like, &stop_));
    registry.push_back(stand_ins.back().get());
  }
  const bool ready = !registry.empty() && prepare_job_synth(recipe_, registry) == 0;
  // The start-up said what it had to through the run's own interface; the
  // songs keep what the run shows.
  for (size_t i = 0; i < stand_ins.size(); ++i) stand_ins[i]->keep_as(*interfaces_[i]);
  auto* capture = static_cast<CaptureInterface*>(selected_ctl());
  PlayMode* mode = find_play_mode(mode_id_);
  auto* file_mode = dynamic_cast<FileOutputMode*>(mode);
  if (file_mode != nullptr) {
    selected_play_mode() = file_mode;
    file_mode->rate = rate_;
    file_mode->encoding = encoding_;
    file_mode->parameters = parameters_;
    // Scratch data is joined to that of other songs and carries no header; a file of its own needs
    // one.
    file_mode->set_body_only(files_.empty());
  }
  set_song_read_hook(&mark_song_read);

  size_t index = 0;
  while (take_song(&index)) {
    // A thread that could not be set up still takes songs and publishes them as failed; if all
    // such threads just ended, the caller would keep waiting for songs nobody renders.
    if (!ready || file_mode == nullptr || capture == nullptr) {
      RenderedSong failed;
      failed.result = -1;
      if (capture != nullptr) failed.messages = capture->take_messages();
      publish(index, std::move(failed));
      continue;
    }
    if (files_.empty())
      render_song(index, *file_mode, *capture);
    else
      render_song_file(index, *file_mode, *capture);
  }
  set_song_read_hook(nullptr);
  selected_ctl()->close();
}

void SongJobs::render_song(size_t index, PlayMode& mode, CaptureInterface& capture) {
  RenderedSong song;
  // Drops messages left from before this song, so that they are not counted as its own.
  capture.take_messages();
  const std::string path = scratch_dir_ + "/song-" + std::to_string(index) + ".part";
  mode.output_name = path;
  if (mode.open() != 0) {
    song.result = -1;
    song.messages = capture.take_messages();
    publish(index, std::move(song));
    return;
  }
  ReadMark mark{&capture};
  current_mark = &mark;
  const bool member = index < members_.size() && members_[index];
  set_quiet_about_non_songs(member);
  song.result = play_song_file(names_[index]);
  // Only a member can be passed by as no song; for other names the same outcome is a failure. The
  // result is -1 in both cases.
  song.no_song = member && song.result == -1 && last_read_was_no_song();
  current_mark = nullptr;
  const bool failed = mode.output_failed();
  mode.close();
  // A descriptor of its own starts reading at the first byte. The name can go right after, as the
  // data lives on until data_fd is closed.
  song.data_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(path.c_str());
  if (failed || song.data_fd < 0) song.result = -1;
  song.read = mark.read;
  song.messages_before_read = mark.messages_before;
  song.messages = capture.take_messages();
  publish(index, std::move(song));
}

namespace {

double thread_cpu_seconds() {
  timespec t{};
  // This clock counts the calling thread alone, so songs rendered at the same time do not add to
  // each other.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

void SongJobs::render_song_file(size_t index, FileOutputMode& mode, CaptureInterface& capture) {
  RenderedSong song;
  capture.take_messages();
  const std::filesystem::path final_path = files_[index];
  // Hidden beside the final name, so that the rename stays on one file system.
  const std::filesystem::path part =
      final_path.parent_path() / ("." + final_path.filename().string() + ".part");
  std::error_code ec;
  std::filesystem::create_directories(final_path.parent_path(), ec);
  MeasuredOutput measured(mode);
  PlayMode* saved = selected_play_mode();
  // The engine must write through measured for the meter to see the song; the old mode is put back
  // before measured goes out of scope.
  selected_play_mode() = &measured;
  measured.output_name = part.string();
  const double cpu_start = thread_cpu_seconds();
  if (ec) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", final_path.parent_path().c_str(),
            ec.message().c_str());
    song.result = -1;
  } else if (measured.open() != 0) {
    song.result = -1;
  } else {
    const bool member = index < members_.size() && members_[index];
    set_quiet_about_non_songs(member);
    std::unique_ptr<StemFiles> stem_files;
    const int stems = settings().stems == 1 ? STEMS_BY_CHANNEL : STEMS_BY_PROGRAM;
    if (settings().stems != 0) {
      stem_files =
          std::make_unique<StemFiles>((final_path.parent_path() / final_path.stem()).string(),
                                      final_path.extension().string(), stems, mode);
      set_stems(stems, stem_files.get());
    }
    song.result = play_song_file(names_[index]);
    song.no_song = member && song.result == -1 && last_read_was_no_song();
    bool failed = measured.output_failed();
    measured.close();
    if (stem_files) {
      // The stems are detached before they are finished, and finished before the rename: if they
      // fail, the main file does not get its final name either.
      set_stems(STEMS_OFF, nullptr);
      const bool whole = !failed && song.result != -1 && !is_stop_code(song.result);
      if (!stem_files->finish(whole) && whole) failed = true;
    }
    // Worked out again because finishing the stems may have changed failed. A song stopped midway
    // keeps its stop code but leaves no file.
    const bool complete = !failed && song.result != -1 && !is_stop_code(song.result);
    if (failed) song.result = -1;
    // rename replaces an older file in one step, so the final name does not show a half-written
    // song.
    if (complete && std::rename(part.c_str(), final_path.c_str()) == 0) {
      song.written = true;
    } else {
      if (complete) {
        // Said before the unlink below, which could change errno.
        message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", final_path.c_str(), std::strerror(errno));
        song.result = -1;
      }
      ::unlink(part.c_str());
    }
  }
  selected_play_mode() = saved;
  const EngineState& e = engine();
  song.cpu_seconds = thread_cpu_seconds() - cpu_start;
  song.frames = measured.meter().frames();
  song.rate = measured.rate;
  song.silent = measured.meter().silent();
  song.peak_dbfs = measured.meter().peak_dbfs();
  song.loudness_lufs = measured.meter().loudness_lufs();
  song.clipped = e.song.clipped_values;
  song.notes_cut = e.song.notes_cut;
  song.notes_lost = e.song.notes_lost;
  for (const auto& entry : soundfont_entries())
    if (entry->has_name) song.banks.push_back(entry->name);
  song.messages = capture.take_messages();
  publish(index, std::move(song));
}

}  // namespace ondalyre
