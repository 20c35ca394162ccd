#pragma once
// Plays the commands of one RCP-family track into the working list: notes
// through the note queue, controller, program and tempo commands, exclusive
// messages built from templates and handed to parse_sysex, loops (16 deep,
// with the 600-second bound), references to measures played earlier and
// their chains, comments. The track's bytes are held in memory, so loops and
// references move a position in them and nothing is read past them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "readers/rcp_exclusive.h"
#include "readers/rcp_format.h"
#include "readers/rcp_note_queue.h"

namespace ondalyre {

// What the header of the song says, for every track.
struct RcpSongValues {
  RcpLayout layout = RcpLayout::Old;
  int32_t file_type = 0;
  int tempo = 120;  // beats per minute, 8..250
  int play_bias = 0;
  int32_t divisions = 48;
  std::array<std::array<uint8_t, RCP_TEMPLATE_SIZE>, RCP_TEMPLATE_COUNT> templates{};
};

// Commands a song may play in all (each 2nd event collected and each link of
// a reference chain counting as one) before its reading stops: loops and
// references can repeat a few bytes very many times, even without time
// passing, and this bounds the work a file can ask for. A song that makes
// an event of most commands reaches the event limit long before.
inline constexpr int64_t RCP_COMMAND_BUDGET = int64_t{2} * 0x7FFFF;

// How a track ended.
enum class RcpTrackEnd {
  Done,    // its end, End of Track, or its header said it is not played
  Failed,  // a short read, the event limit or the command budget: no later track is read
};

// The per-track settings that come from the track header, already corrected.
struct RcpTrackSetup {
  int channel = 0;         // 0..254
  int key_offset = 0;      // with the play bias
  int start_tick = 0;      // the track's first tick (time offset + 99)
  int32_t tempo = 500000;  // microseconds per quarter note at the start
};

class RcpTrackPlayer {
 public:
  // `budget` counts down what the song may still play (RCP_COMMAND_BUDGET).
  RcpTrackPlayer(const RcpSongValues& song, int64_t* budget);

  // `bytes` holds the track from its size field on, as far as the file has
  // it; `size` is the track's length from its header (events are read while
  // one fits before it).
  RcpTrackEnd play(std::span<const uint8_t> bytes, size_t size, const RcpTrackSetup& setup);

 private:
  struct LoopEntry {
    int64_t start_tick = 0;
    size_t position = 0;
    int count = 0;
  };
  enum class Fetch { Ok, TrackEnd, Short };

  // The event at `position` of the track.
  Fetch fetch(size_t position, RcpEvent* e) const;
  // Runs one command; false when it ends the track (`*end` says how).
  bool run(const RcpEvent& e, size_t at, RcpTrackEnd* end);
  void trace(const RcpEvent& e, size_t at) const;
  void advance(uint32_t step);
  bool channel_off() const { return channel_ == 255; }
  void add(uint8_t type, int a, int b = 0);
  void add_sysex(const uint8_t* data, size_t length);
  // Appends the data bytes of the event at `at`: its last two (older layout)
  // or all but its command byte (newer layout).
  void append_data_bytes(size_t at, std::vector<uint8_t>* out) const;
  // The data of the 2ndEvent commands after the current one, until
  // `more_than` bytes are held; false on a short read.
  bool collect_second_events(std::vector<uint8_t>* out, size_t more_than);
  void user_exclusive(const RcpEvent& e);
  bool channel_exclusive(const RcpEvent& e);
  void parameter(const RcpEvent& e, uint8_t maker, RcpMakerState* state, bool warn,
                 const char* no_base, const char* no_device);
  void tempo_change(const RcpEvent& e);
  bool comment(size_t at);
  void loop_start(const RcpEvent& e, size_t at);
  void loop_end(const RcpEvent& e, size_t at);
  void same_measure(const RcpEvent& e, size_t at);
  void measure_end();
  // The offset in the track a SameMeasure event points to; none when the
  // command is to be ignored (an older-layout pointer off the event grid).
  std::optional<long> measure_target(const RcpEvent& e) const;
  bool valid_target(long target) const;
  void unsupported(const RcpEvent& e, size_t at) const;
  // true when the unknown command ends the track.
  bool unknown(size_t at) const;

  const RcpSongValues& song_;
  const RcpLayoutInfo& layout_;
  int64_t* budget_;
  RcpNoteQueue queue_;
  std::vector<uint8_t> collected_;
  std::vector<uint8_t> message_;

  // Per track.
  std::span<const uint8_t> bytes_;
  size_t size_ = 0;
  size_t position_ = 0;
  int channel_ = 0;
  int key_offset_ = 0;
  int64_t tick_ = 0;
  int32_t tempo_ = 500000;
  std::array<LoopEntry, 16> loops_{};
  int depth_ = 0;
  int reference_ = -1;  // loop entry of the active measure reference
  RcpMakerState roland_;
  RcpMakerState yamaha_;
};

}  // namespace ondalyre
