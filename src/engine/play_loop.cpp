// The play loop: playing a song file (read, load, play, clean up, reload),
// walking the event array, rendering blocks and handing them to the output
// mode (in pieces while interface updates wait for the play position), the
// early end of a song that has nothing left to sound, and the end-of-track
// sequence.

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/invariant.h"
#include "core/mem_pool.h"
#include "core/settings.h"
#include "core/synth.h"
#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/mix.h"
#include "engine/play_song.h"
#include "engine/resample_cache.h"
#include "engine/reverb.h"
#include "engine/stems.h"
#include "engine/voices.h"
#include "instruments/instrument_loader.h"
#include "instruments/special_patch.h"
#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/sample_convert.h"
#include "output/wrd_tracer.h"
#include "readers/open_song.h"
#include "readers/read_song.h"
#include "readers/song_info.h"
#include "streams/file_open.h"

namespace ondalyre {
namespace {

CtlInterface& ctl() { return *selected_ctl(); }
PlayMode& mode() { return *selected_play_mode(); }

bool at_end_of_track(const SongState& s) {
  return s.current_event != nullptr && s.current_event->type == ME_EOT;
}

// The early end: no voice sounds and nothing but up to 32 unimportant events
// are left. Returns the number of events scanned up to and including ME_EOT,
// or 0 when playing must go on.
int unimportant_events_left(const SongState& s) {
  if (s.current_event == nullptr || s.event_list == nullptr) return 0;
  const MidiEvent* end = s.event_list + s.event_count;
  const MidiEvent* e = s.current_event;
  for (int n = 1; n <= 32 && e < end; ++n, ++e) {
    if (e->type == ME_NOTEON || e->type == ME_WRD || e->type == ME_LAST) return 0;
    if (e->type == ME_EOT) return n;
  }
  return 0;
}

// Counts the values of a block that the conversion to the output will clip
// and keeps the largest magnitude.
void note_clipping(const int32_t* data, int32_t frames) {
  SongState& song = engine().song;
  const int32_t n = frames * output_channels();
  int64_t peak = song.peak_magnitude;
  int64_t clipped = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t magnitude = data[i] < 0 ? -int64_t{data[i]} : int64_t{data[i]};
    peak = std::max(peak, magnitude);
    clipped += magnitude > MIX_FULL_SCALE;
  }
  song.peak_magnitude = peak;
  song.clipped_values += clipped;
}

// Hands one full block to the output mode, in pieces while updates are queued.
void output_block() {
  int32_t* data = engine().mix.data.data();
  note_clipping(data, AUDIO_BUFFER_SIZE);
  const int channels = output_channels();
  if (run_due_updates() == 0) {
    mode().output_data(data, AUDIO_BUFFER_SIZE);
    output_stems(AUDIO_BUFFER_SIZE, channels);
    return;
  }
  int piece = 256;
  while (output_rate() / 32 > piece && piece < AUDIO_BUFFER_SIZE) piece *= 2;
  const int pieces = AUDIO_BUFFER_SIZE / piece;
  bool queued = true;
  for (int i = 0; i < pieces; ++i) {
    mode().output_data(data + static_cast<ptrdiff_t>(i) * piece * channels, piece);
    if (queued) queued = run_due_updates() != 0;
  }
  output_stems(AUDIO_BUFFER_SIZE, channels);
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void render_block(int32_t count) {
  EngineState& e = engine();
  MixBuffer& mix = e.mix;
  ONDALYRE_ASSERT(mix.write_frame >= 0 && count >= 0 &&
                  count <= AUDIO_BUFFER_SIZE - mix.write_frame);
  mode().pending();
  run_due_updates();
  if (count == 0) return;
  const int channels = output_channels();
  int32_t* target = mix.write_pointer(channels);
  std::fill(target, target + static_cast<ptrdiff_t>(count) * channels, 0);
  if (stems_on()) clear_stems(target - mix.data.data(), static_cast<int32_t>(count * channels));
  render_voices(target, count);
  e.song.song_position = static_cast<int32_t>(
      std::min<int64_t>(int64_t{e.song.song_position} + count, MAX_SONG_POSITION));
}

int render_samples(int32_t count) {
  EngineState& e = engine();
  MixBuffer& mix = e.mix;
  SongState& song = e.song;
  if (count <= 0) {
    if (mix.buffered > 0) {
      message(MSG_INFO, LEVEL_DEBUG_DETAIL, "output data (%d)", mix.buffered);
      presence_balance(mix.data.data(), mix.buffered);
      note_clipping(mix.data.data(), mix.buffered);
      mode().output_data(mix.data.data(), mix.buffered);
      output_stems(mix.buffered, output_channels());
    }
    mix.empty();
    return 0;
  }
  while (mix.buffered + count >= AUDIO_BUFFER_SIZE) {
    const int32_t n = AUDIO_BUFFER_SIZE - mix.buffered;
    render_block(n);
    count -= n;
    message(MSG_INFO, LEVEL_DEBUG_DETAIL, "output data (%d)", AUDIO_BUFFER_SIZE);
    presence_balance(mix.data.data(), AUDIO_BUFFER_SIZE);
    output_block();
    mix.empty();
    // The output mode has already said why it cannot write (a full disk, a
    // closed pipe): rendering the rest of the song would go nowhere.
    if (mode().output_failed()) return CTL_NEXT;
    if (!at_end_of_track(song)) ctl().show_current_time(shown_song_time());
    const int r = poll_commands();
    if (r != 0) return r;
    if (song.voices_in_use == 0 && song.end_check) {
      const int n_scanned = unimportant_events_left(song);
      if (n_scanned > 0) {
        if (n_scanned > 1)
          message(MSG_INFO, LEVEL_VERBOSE, "%d MIDI events are ignored", n_scanned - 1);
        return finish_song();
      }
    }
  }
  if (count > 0) {
    render_block(count);
    mix.buffered += count;
    mix.write_frame += count;
    mode().pending();
    run_due_updates();
  }
  return 0;
}

int finish_song() {
  EngineState& e = engine();
  SongState& song = e.song;
  const int rate = output_rate();
  int r = 0;
  song.end_check = false;
  bool stopped = false;
  auto step = [&](int32_t count) {
    r = render_samples(count);
    stopped = is_stop_code(r);
    return !stopped;
  };

  if (song.voices_in_use > 0) {
    if (step(rate)) {
      for (int i = 0; i < song.voices_in_use; ++i)
        if (is_held(e.voices[i].status)) release_voice_note(i);
      for (int i = 0; i < 32 && song.voices_in_use > 0 && !stopped; ++i) step(rate * 3 / 32);
      if (!stopped) {
        cut_all_voices();
        step(20);
        song.voices_in_use = 0;
      }
    }
  }
  if (!stopped) {
    reset_reverb(rate);
    for (ChannelState& ch : e.channels) ch.reverb = nullptr;
    if (step(rate)) {
      render_samples(0);
      // WRD events wait in the queue whether or not the interface traces:
      // they run while the device plays the tail out.
      if (ctl().trace_playing || play_queue_size() > 0) {
        r = mode().drain(drain_hooks());
      } else {
        flush_play_queue();
        r = 0;
        while (mode().pending() != 0) {
          wait_ms(100);
          const int c = poll_commands_before_play();
          if (is_stop_code(c)) {
            r = c;
            break;
          }
        }
      }
      stopped = is_stop_code(r);
    }
  }
  if (stopped) mode().purge();
  message(MSG_INFO, LEVEL_VERBOSE, "Playing time: ~%d seconds", song.song_position / rate + 2);
  message(MSG_INFO, LEVEL_VERBOSE, "Notes cut: %d", song.notes_cut);
  message(MSG_INFO, LEVEL_VERBOSE, "Notes lost totally: %d", song.notes_lost);
  return stopped ? r : CTL_TUNE_END;
}

int play_event_list(const MidiEvent* events, int32_t event_count, int32_t length) {
  EngineState& e = engine();
  SongState& song = e.song;
  int r = mode().drain(drain_hooks());
  if (is_stop_code(r)) return r;
  song.song_length = length;
  song.event_list = event_count > 0 ? events : nullptr;
  song.event_count = song.event_list ? event_count : 0;
  song.notes_cut = 0;
  song.notes_lost = 0;
  reposition(song.restart_position);
  song.end_check = true;

  const MidiEvent* end = song.event_list + song.event_count;
  for (;;) {
    if (song.current_event == nullptr || song.current_event >= end) {
      // A list without ME_EOT ends as if it had one here.
      r = finish_song();
      break;
    }
    song.repositioned = false;
    r = dispatch_event(*song.current_event);
    if (r != 0) break;
    if (!song.repositioned) ++song.current_event;
  }

  if (++song.song_counter >= 5) {
    song.song_counter = 0;
    const int n = free_global_blocks();
    if (n > 0) message(MSG_INFO, LEVEL_VERBOSE, "%d memory blocks are free", n);
  }
  return r;
}

namespace {

struct SongReadHookSlot {
  SongReadHook hook = nullptr;
};

SongReadHook& installed_song_read_hook() { return synth_state<SongReadHookSlot>().hook; }

// One read-load-play pass over the file (steps from the message on).
int play_file_once(const std::string& name, std::vector<MidiEvent>& events) {
  const Settings& s = settings();
  SongState& song = engine().song;
  message(MSG_INFO, LEVEL_VERBOSE, "MIDI file: %s", name.c_str());
  std::unique_ptr<OpenedFile> file = open_song_file(name, true, 2);
  if (!file) return -1;
  ctl().show_file_name(song.reading_stdin ? "(stdin)" : name.c_str());

  int r = poll_commands_before_play();
  if (!is_stop_code(r)) {
    int32_t count = 0, length = 0;
    events = read_song(*file, &count, &length, name);
    file.reset();
    if (events.empty()) return -1;
    count = std::min<int32_t>(count, static_cast<int32_t>(events.size()));
    const int rate = output_rate();
    message(MSG_INFO, LEVEL_NOISY, "%d supported events, %d samples, time %d:%02d", count, length,
            length / rate / 60, (length / rate) % 60);
    ctl().show_total_time(length);
    ctl().show_master_volume(s.amplification);

    const SongInfo* info = current_song_info();
    const bool module = info != nullptr && is_module_file_type(info->file_type);
    r = installed_song_read_hook() ? installed_song_read_hook()() : 0;
    if (!is_stop_code(r) && !s.opt_realtime_playing && !module) {
      int interrupt = 0;
      load_missing_instruments(&interrupt);
      if (is_stop_code(interrupt)) {
        clear_pending_instruments();
        r = interrupt;
      }
    }
    if (!is_stop_code(r)) {
      song.key_offset = 0;
      song.time_ratio = 1.0;
      // The pass begins with an empty cache. A song played without it drops
      // the entries of the song before, whose samples may have been freed
      // and their addresses reused.
      if (!s.opt_realtime_playing && s.allocate_cache_size > 0 && !module)
        collect_cache_statistics(events.data(), count);
      else
        clear_resample_cache();
      r = play_event_list(events.data(), count, length);
      clear_drum_parts();
    }
  }
  file.reset();

  selected_wrd_tracer()->end();
  if (s.free_instruments_afterwards) {
    unload_instruments();
    const int n = free_global_blocks();
    if (n > 0) message(MSG_INFO, LEVEL_VERBOSE, "%d memory blocks are free", n);
  }
  free_special_patches();
  song.event_list = nullptr;
  song.event_count = 0;
  song.current_event = nullptr;
  events.clear();
  events.shrink_to_fit();
  return r;
}

// Says how much of the song `name` clipped and the amplification under
// which its loudest value would have fitted.
void report_clipping(const std::string& name) {
  const SongState& song = engine().song;
  if (song.clipped_values == 0 || song.peak_magnitude <= 0) return;
  // The peak as it would have been without the voice gain limit: an upper
  // bound, so the amplification named is one that fits.
  const double peak = static_cast<double>(song.peak_magnitude) * song.gain_overshoot;
  const int fitting = static_cast<int>(settings().amplification * (MIX_FULL_SCALE / peak));
  message(MSG_WARNING, LEVEL_NORMAL, "%s: %lld samples clipped; about -A %d would avoid it",
          name == "-" ? "(stdin)" : name.c_str(), static_cast<long long>(song.clipped_values),
          fitting);
}

// Loading instruments polls for a stop between patches.
int instrument_load_poll() { return poll_commands_before_play(); }

}  // namespace

void set_song_read_hook(SongReadHook hook) { installed_song_read_hook() = hook; }

SongReadHook song_read_hook() { return installed_song_read_hook(); }

DrainHooks drain_hooks() {
  DrainHooks hooks;
  hooks.run_due_updates = &run_due_updates;
  hooks.poll_command = &poll_commands_before_play;
  return hooks;
}

int play_song_file(const std::string& name) {
  SongState& song = engine().song;
  song.reading_stdin = name == "-";
  // A pause belongs to the song it was asked in.
  song.paused = false;
  int r = poll_commands_before_play();
  if (is_stop_code(r)) return r;
  if (!song.first_song_done) {
    song.first_song_done = true;
    clear_drum_parts();
    set_instrument_load_poll(&instrument_load_poll);
    if (settings().allocate_cache_size > 0) setup_resample_cache();
  }
  clear_drum_parts();
  reset_all_channels(false);
  // A song sounds the same whatever played before it: rendered alone, after
  // others, or by another synthesizer of a run spread over several.
  reset_chorus_pan_counters();
  reset_noise_shaping();

  song.clipped_values = 0;
  song.peak_magnitude = 0;
  song.gain_overshoot = 1.0;
  std::vector<MidiEvent> events;
  do {
    r = play_file_once(name, events);
  } while (r == CTL_RELOAD);
  song.restart_position = 0;
  if (r != -1) report_clipping(name);
  return r;
}

}  // namespace ondalyre
