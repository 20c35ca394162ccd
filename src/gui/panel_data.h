#pragma once
// PanelData: what the engine last reported (times, voices, channel activity,
// sounding notes, master volume, file name), waiting for the panel and the
// canvas to draw it. One record for the whole run, guarded by one lock
// (`Panel::lock`) that writers take around each group of stores and never
// hold while taking another lock. Windows read a copy (`Panel::snapshot`).
//
// The updaters below are what the interface's show_* slots run; they all
// take the lock themselves.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace ondalyre {

constexpr int PANEL_CHANNELS = 32;
constexpr size_t PANEL_FILE_NAME_MAX = 260;

// Per-channel `note_state`.
enum : uint8_t {
  PANEL_NOTE_NONE = 0,
  PANEL_NOTE_RELEASED = 1,
  PANEL_NOTE_SOUNDING = 2,
};

// Per-channel `changed` bits.
enum : uint8_t {
  PANEL_CHANGED_PROGRAM = 2,
  PANEL_CHANGED_PANNING = 4,
  PANEL_CHANGED_SUSTAIN = 8,
};

struct PanelChannel {
  uint8_t program = 0;
  uint8_t volume = 0;
  uint8_t expression = 0;
  uint8_t sustain = 0;
  uint8_t panning = 0;
};

// A time both as centiseconds and split for the display.
struct PanelTime {
  int32_t centiseconds = 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t hundredths = 0;
};

struct PanelData {
  int busy = 0;  // reset_display is rewriting the channel data
  std::array<uint8_t, PANEL_CHANNELS> note_state{};
  std::array<int16_t, PANEL_CHANNELS> last_note{};
  std::array<int16_t, PANEL_CHANNELS> velocity{};
  std::array<int16_t, PANEL_CHANNELS> level{};
  std::array<uint8_t, PANEL_CHANNELS> changed{};
  std::array<PanelChannel, PANEL_CHANNELS> channel{};
  PanelTime total_time;
  PanelTime current_time;
  int32_t voices_in_use = 0;  // voices not idle when last counted
  int32_t voice_limit = 0;    // the `voices` setting
  int32_t voice_slots = 0;    // the engine's voices_in_use bound
  std::string file_name;      // at most PANEL_FILE_NAME_MAX characters
  int32_t master_volume = 0;  // percent
  // Per channel a 128-bit set: bit n of word n / 32 = note n sounds.
  std::array<std::array<uint32_t, 4>, PANEL_CHANNELS> sounding_notes{};

  bool note_sounds(int channel, int note) const {
    return (sounding_notes[static_cast<size_t>(channel)][static_cast<size_t>(note) / 32] >>
            (note % 32)) &
           1u;
  }
};

// Splits `samples` at `rate` frames per second into a PanelTime.
PanelTime panel_time(int32_t samples, int rate);

class Panel {
 public:
  PanelData snapshot() const;
  // Everything back to zero (open).
  void clear();
  // The fields a new song or an idle player starts from: current time,
  // channel data, sounding notes, voices in use and voice slots; with
  // `file_name` also the file name.
  void clear_song_fields(bool file_name);

  void set_file_name(const char* name);
  void set_total_time(int32_t samples, int rate);
  void set_current_time(int32_t samples, int rate);
  void set_voice_counts(int32_t in_use, int32_t limit, int32_t slots);
  void set_master_volume(int percent);

  // A voice changed: status, channel, note and velocity as the engine's voice
  // record holds them.
  void note_update(int status, int channel, int note, int velocity);
  // The level of a channel after a note or a volume change.
  void level_update(int channel, int note, int velocity);
  void set_program(int channel, int shown_program);
  void set_volume(int channel, int value);
  void set_expression(int channel, int value);
  void set_panning(int channel, int value);
  void set_sustain(int channel, int value);
  // busy while reset_display rewrites the channels (waits while another
  // writer has it set).
  void begin_channel_reset();
  void end_channel_reset();
  // The channel's last note, for the level update of a volume change.
  int last_note(int channel) const;
  int velocity(int channel) const;

 private:
  void level_update_locked(int channel, int note, int velocity);

  mutable std::mutex lock_;
  PanelData data_;
};

}  // namespace ondalyre
