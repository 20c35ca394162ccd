// Beat marks, channel mapping and the tick-to-sample conversion pass.

#include "readers/song_convert.h"

#include <array>
#include <bitset>
#include <cmath>

#include "core/settings.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "output/wrd_tracer.h"
#include "readers/event_list.h"
#include "readers/program_select.h"
#include "readers/song_info.h"
#include "readers/song_text.h"

namespace ondalyre {

namespace {

constexpr int kChannels = 32;
// MIDI data bytes run from 0 to 127, so 255 can stand for a bank byte that has not arrived yet.
constexpr uint8_t kUnset = 255;
// Compared with the channel field of ME_WRD events, which holds a command code there instead of a
// channel.
constexpr int kWrdArgumentContinues = 56;
constexpr int kWrdLoadImage = 22;
constexpr int kWrdPreloadImage = 60;

// In map, -1 means no instrument map. In program, -1 makes note_on mark nothing on a melodic
// channel. On a drum channel, bank holds the drum set.
struct ChannelTrack {
  int map = -1;
  uint8_t bank_msb = kUnset;
  uint8_t bank_lsb = kUnset;
  int bank = 0;
  int program = 0;
};

// Makes one pass over the working list and is built anew for each conversion, because run does not
// clear the counters. Each event goes through apply, then advance_to, then set_step if it is a
// tempo; that order decides which sample an event lands on.
class Converter {
 public:
  Converter(int32_t divisions, int32_t rate) : divisions_(divisions), rate_(rate) {}

  std::vector<MidiEvent> run(int32_t* total_samples);

 private:
  int start_bank(int channel, bool warn);
  void reset_channels();
  void warn_tone_bank(int bank);
  void warn_drum_set(int set);
  void note_on(int ch, const MidiEvent& e);
  bool program_change(int ch, const MidiEvent& e);
  void set_step(int32_t tempo);
  void start_channels();
  // Follows the event's effect on the channels and the silence state;
  // false when the event is dropped.
  bool apply(MidiEvent& e);
  void midi_reset(int mode);
  void follow_wrd(const MidiEvent& e);
  // Advances the sample count to `tick`; false when it overflows.
  bool advance_to(int32_t tick);

  int32_t divisions_;
  int32_t rate_;
  // One bit per channel; the channel events of a set bit are dropped.
  uint32_t quiet_ = 0;
  bool tracing_ = false;
  std::vector<int> wrd_arguments_;
  // Fraction of a sample carried between events in 1/65536 units, so that rounding does not build
  // up over the song.
  int64_t accumulator_ = 0;
  int32_t previous_tick_ = 0;
  std::array<ChannelTrack, kChannels> channels_{};
  std::bitset<128> warned_banks_;
  std::bitset<128> warned_sets_;
  TickStep step_{};
  // 2 until the first event that counts as sound, 1 while that event is handled, 0 from then on.
  // Samples are counted only at 0, which cuts leading silence.
  int silence_ = 2;
  // Wider than the 32-bit event time, so advance_to can see an overflow before run narrows the
  // value.
  int64_t samples_ = 0;
};

// Drum channels start at set 0. For the others a non-negative special_tonebank wins over the
// default, and an undefined bank falls back to 0.
int Converter::start_bank(int channel, bool warn) {
  if (is_drum_channel(channel)) return 0;
  const Settings& s = settings();
  int bank = s.special_tonebank >= 0 ? s.special_tonebank : s.default_tonebank;
  if (find_bank(false, bank) == nullptr) {
    if (warn) warn_tone_bank(bank);
    bank = 0;
  }
  return bank;
}

// Leaves the maps alone; midi_reset sets those itself before calling this.
void Converter::reset_channels() {
  for (int ch = 0; ch < kChannels; ++ch) {
    ChannelTrack& c = channels_[static_cast<size_t>(ch)];
    c.bank_msb = c.bank_lsb = kUnset;
    c.program = settings().default_program[static_cast<size_t>(ch)];
    c.bank = start_bank(ch, false);
  }
}

void Converter::warn_tone_bank(int bank) {
  // The mask keeps the index inside the bitset, so banks 128 apart share one warning: 130 and 2
  // both use flag 2.
  const size_t b = static_cast<size_t>(bank) & 127;
  if (warned_banks_[b]) return;
  warned_banks_[b] = true;
  message(MSG_WARNING, LEVEL_VERBOSE, "Tone bank %d is undefined", bank);
}

void Converter::warn_drum_set(int set) {
  const size_t b = static_cast<size_t>(set) & 127;
  if (warned_sets_[b]) return;
  warned_sets_[b] = true;
  message(MSG_WARNING, LEVEL_VERBOSE, "Drum set %d is undefined", set);
}

void report_bank_select(int ch, int mode, const ProgramChoice& choice) {
  const bool gs = mode == GS_SYSTEM_MODE;
  if (choice.select == BankSelect::kChosen) {
    if (gs)
      message(MSG_INFO, LEVEL_DEBUG, "(GS ch=%d %s)", ch, choice.select_name);
    else
      message(MSG_INFO, LEVEL_DEBUG, "(XG ch=%d %s)", ch, choice.select_name);
  } else if (choice.select == BankSelect::kUnknown) {
    if (gs)
      message(MSG_INFO, LEVEL_DEBUG, "(GS: ch=%d Strange bank LSB %d)", ch, choice.select_byte);
    else
      message(MSG_INFO, LEVEL_DEBUG, "(XG: ch=%d Strange bank MSB %d)", ch, choice.select_byte);
  }
}

void mark_pending(ToneBank* bank, int index) {
  if (bank == nullptr || index < 0 || index > 127) return;
  BankSlot& slot = bank->tone[index];
  // Only an empty slot is marked, so an instrument already in place is kept.
  if (slot.instrument == nullptr) slot.instrument = INSTRUMENT_PENDING;
}

void Converter::note_on(int ch, const MidiEvent& e) {
  ChannelTrack& c = channels_[static_cast<size_t>(ch)];
  if (is_drum_channel(ch)) {
    // map_program gets pointers to copies, so a remapped set or note does not alter the channel's
    // own state.
    int set = c.bank;
    int note = e.a;
    map_program(c.map, &set, &note);
    ToneBank* drums = find_bank(true, set);
    if (drums == nullptr) {
      warn_drum_set(set);
      // The note is marked in set 0 instead; mark_pending ignores a null result.
      drums = find_bank(true, 0);
    }
    mark_pending(drums, note);
    return;
  }
  // Must come before the mapping, since -1 is no program number to look up.
  if (c.program == -1) return;
  int bank = c.bank;
  int program = c.program;
  map_program(c.map, &bank, &program);
  ToneBank* tones = find_bank(false, bank);
  if (tones == nullptr) {
    warn_tone_bank(bank);
    tones = find_bank(false, 0);
  }
  mark_pending(tones, program);
}

// Returns false when the event is dropped.
bool Converter::program_change(int ch, const MidiEvent& e) {
  ChannelTrack& c = channels_[static_cast<size_t>(ch)];
  ProgramChangeInput in;
  in.system_mode = play_system_mode();
  in.bank_msb = c.bank_msb;
  in.bank_lsb = c.bank_lsb;
  in.bank = c.bank;
  // The role the channel has when the change arrives: an XG kit select
  // makes it a drum channel from the next program change on, as the engine
  // plays it.
  in.drum = is_drum_channel(ch);
  in.program = e.a;
  in.special_tonebank = settings().special_tonebank;
  const ProgramChoice choice = choose_program(in);
  report_bank_select(ch, in.system_mode, choice);
  // A negative tone_map or drum_role means the choice leaves that setting as it is.
  if (choice.tone_map >= 0) c.map = choice.tone_map;
  if (choice.drum_role >= 0) set_drum_channel(ch, choice.drum_role == 1);

  // Needs the old program, so it is worked out before the assignment below. A melodic channel at
  // -1 drops this change but still stores its number, so the next change is kept.
  const bool keep = in.drum || c.program != -1;
  c.bank = choice.bank;
  c.program = e.a;
  return keep;
}

void Converter::set_step(int32_t tempo) {
  step_ = samples_per_tick(tempo, divisions_, rate_);
  message(MSG_INFO, LEVEL_DEBUG, "Samples per delta-t: %d (correction %d)",
          static_cast<int>(step_.samples), static_cast<int>(step_.fraction));
}

void Converter::start_channels() {
  // Comes first because default_map_for_channel reads the mode. 0 is no explicit mode, so the mode
  // is derived from the current song's system maker.
  set_play_system_mode(0);
  for (int ch = 0; ch < kChannels; ++ch) {
    ChannelTrack& c = channels_[static_cast<size_t>(ch)];
    c.map = default_map_for_channel(ch);
    c.program = settings().default_program[static_cast<size_t>(ch)];
    c.bank = start_bank(ch, true);
  }
  // 500000 us per quarter note is MIDI's default of 120 beats per minute, used until a tempo event
  // comes.
  set_step(500000);
}

void Converter::midi_reset(int mode) {
  // The new mode has to be in place before the maps are looked up again.
  set_play_system_mode(mode);
  for (int c = 0; c < kChannels; ++c) {
    channels_[static_cast<size_t>(c)].map = default_map_for_channel(c);
  }
  // Avoids a division by zero. Adding half the rate rounds to the nearest second: 66150 samples at
  // 44100 are reported as 2.
  const int64_t r = rate_ > 0 ? rate_ : 1;
  message(MSG_INFO, LEVEL_VERBOSE, "MIDI reset at %d sec",
          static_cast<int>((samples_ + r / 2) / r));
  reset_channels();
}

// WRD arguments gather until a command's last one; an image load is
// announced to the tracer ahead of time.
void Converter::follow_wrd(const MidiEvent& e) {
  if (!reader_state().wrd_enabled) return;
  // Each event brings one argument, and any code but the continuing one closes the command. The
  // push also guarantees that front() below has an element.
  wrd_arguments_.push_back(event_argument(e));
  if (e.channel != kWrdArgumentContinues) {
    if (e.channel == kWrdLoadImage) {
      selected_wrd_tracer()->apply(kWrdPreloadImage, wrd_arguments_.front());
    }
    wrd_arguments_.clear();
  }
  if (silence_ != 0) silence_ = 1;
}

bool Converter::apply(MidiEvent& e) {
  if (is_channel_event(e.type)) {
    // Channel 35 becomes 3. This comes before the quiet test, so the mask is checked with the
    // folded number, which is also the one written out.
    if (e.channel > 31) e.channel = static_cast<uint8_t>(e.channel % 32);
    if (channel_in(quiet_, e.channel)) return false;
  }
  // Events that are not channel events skipped the folding above, so the mask keeps the index
  // within the 32 channels.
  const int ch = e.channel & 31;
  if (is_text_event(e.type)) {
    // Index 0 is the empty text, which has nothing to show.
    if (event_argument(e) == 0) return false;
    if (silence_ != 0 && tracing_) silence_ = 1;
    return true;
  }
  switch (e.type) {
    case ME_NOTEON:
      if (silence_ != 0) silence_ = 1;
      note_on(ch, e);
      return true;
    case ME_PROGRAM:
      return program_change(ch, e);
    case ME_TONE_BANK_MSB:
      channels_[static_cast<size_t>(ch)].bank_msb = e.a;
      return true;
    case ME_TONE_BANK_LSB:
      channels_[static_cast<size_t>(ch)].bank_lsb = e.a;
      return true;
    case ME_DRUMPART:
      set_drum_channel(ch, e.a != 0);
      return true;
    case ME_RESET:
      midi_reset(e.a);
      return true;
    case ME_NOTE_STEP:
      // Beat marks ahead of the first sounding event are dropped, as they would all pile up at
      // sample 0.
      return silence_ != 2;
    case ME_WRD:
      follow_wrd(e);
      return true;
    default:
      return true;
  }
}

bool Converter::advance_to(int32_t tick) {
  // While silence_ is not 0 the ticks pass without adding samples.
  if (tick != previous_tick_ && silence_ == 0) {
    const int64_t d = static_cast<int64_t>(tick) - previous_tick_;
    // With a step of 22 and fraction 3276, 30 ticks add 98280 to the accumulator: 660 + 1 samples
    // are counted and 32744 is carried on.
    accumulator_ += d * step_.fraction;
    samples_ += d * step_.samples + (accumulator_ >> 16);
    accumulator_ &= 0xFFFF;
    if (samples_ > INT32_MAX || samples_ < 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "Overflow the sample counter");
      return false;
    }
  } else if (silence_ == 1) {
    // The first sounding event itself stays at sample 0, and counting starts from its tick.
    silence_ = 0;
  }
  previous_tick_ = tick;
  return true;
}

std::vector<MidiEvent> Converter::run(int32_t* total_samples) {
  std::vector<MidiEvent> out;
  // One more than the list holds, for the closing ME_EOT.
  out.reserve(static_cast<size_t>(reader_state().event_count) + 1);
  start_channels();
  quiet_ = settings().quietchannels;
  tracing_ = selected_ctl() != nullptr && selected_ctl()->trace_playing != 0;

  bool failed = false;
  for_each_working_event([&](MidiEvent& node) {
    // The walk goes on after a failure, so the remaining events are skipped here.
    if (failed) return;
    // A copy, so the folded channel and the sample time do not reach the working list.
    MidiEvent e = node;
    // Runs before the clock moves because it may set silence_ to 1 for this very event. Dropped
    // events still advance the clock below.
    const bool keep = apply(e);
    if (!advance_to(e.time)) {
      failed = true;
      return;
    }
    // Set after advancing, so the ticks leading up to the tempo event are counted at the old
    // tempo.
    if (e.type == ME_TEMPO) set_step(tempo_of(e));
    if (keep) {
      e.time = static_cast<int32_t>(samples_);
      out.push_back(e);
    }
  });

  // The list is given back on success and on failure alike.
  free_event_list();
  if (failed) return {};
  MidiEvent eot;
  eot.time = static_cast<int32_t>(samples_);
  eot.type = ME_EOT;
  out.push_back(eot);
  *total_samples = static_cast<int32_t>(samples_);
  return out;
}

}  // namespace

TickStep samples_per_tick(int32_t tempo, int32_t divisions, int32_t rate) {
  const double d = divisions > 0 ? divisions : 1;
  // 0.065536 is 65536 / 1000000: microseconds to seconds, scaled to 16.16. Tempo 500000, 1000
  // divisions and rate 44100 give 1445068, that is 22 samples and fraction 3276.
  const double value = std::trunc(static_cast<double>(tempo) * rate * 0.065536 / d);
  const int64_t fixed = value > 0 ? static_cast<int64_t>(value) : 0;
  return TickStep{fixed >> 16, fixed & 0xFFFF};
}

void add_beat_marks(int32_t divisions) {
  ReaderState& st = reader_state();
  if (st.nodes.empty() || divisions <= 0) return;
  const int64_t end = st.nodes[st.last].event.time;
  st.cursor = 0;
  int beat = 0;
  // With divisions 480 and the last event at 960, marks go to 0 and 480 only. The 64-bit tick
  // cannot overflow when it steps past the end.
  for (int64_t tick = 0; tick < end && !st.limit_reached; tick += divisions, ++beat) {
    MidiEvent e;
    e.time = static_cast<int32_t>(tick);
    e.type = ME_NOTE_STEP;
    // The beat number is split low byte first: beat 300 gives a = 44 and b = 1.
    e.a = static_cast<uint8_t>(beat & 0xFF);
    e.b = static_cast<uint8_t>((beat >> 8) & 0xFF);
    add_event(e);
  }
}

void map_channels() {
  std::array<int, 256> map;
  map.fill(-1);
  std::bitset<32> used;
  int highest = -1;
  // This pass must finish before any channel is moved, so that a low channel first used late in
  // the song is not given away as free.
  for_each_working_event([&](MidiEvent& e) {
    if (!is_channel_event(e.type)) return;
    if (e.channel > highest) highest = e.channel;
    if (e.channel < 16) {
      map[e.channel] = e.channel;
      used[e.channel] = true;
    }
  });
  int max_channel = highest;
  if (highest > 15) {
    max_channel = -1;
    for_each_working_event([&](MidiEvent& e) {
      if (!is_channel_event(e.type)) return;
      const int c = e.channel;
      if (map[static_cast<size_t>(c)] < 0) {
        // Tries the same place in each lower block of 16: channel 35 tries 3, then 19, while
        // channel 20 tries only 4.
        for (int t = c % 16; t < c && t < 32; t += 16) {
          if (!used[static_cast<size_t>(t)]) {
            message(MSG_INFO, LEVEL_VERBOSE, "channel %d => %d", c, t);
            map[static_cast<size_t>(c)] = t;
            used[static_cast<size_t>(t)] = true;
            break;
          }
        }
      }
      if (map[static_cast<size_t>(c)] < 0) {
        if (c > 31) {
          message(MSG_WARNING, LEVEL_VERBOSE, "channel %d => %d (mixed)", c, c % 32);
          map[static_cast<size_t>(c)] = c % 32;
        } else {
          // Keeping its own number does not reserve it: a later channel
          // above 31 may still be given this one as its free target.
          map[static_cast<size_t>(c)] = c;
        }
      }
      // The map is keyed by the original number, so later events of the same channel get the same
      // target.
      e.channel = static_cast<uint8_t>(map[static_cast<size_t>(c)]);
      if (e.channel > max_channel) max_channel = e.channel;
    });
    Settings& s = settings();
    // A moved channel takes its drum role along: if 25 went to 9, bit 9 is set or cleared to match
    // bit 25. Targets in drumchannel_mask keep their role.
    for (int n = 16; n < 32; ++n) {
      const int t = map[static_cast<size_t>(n)];
      if (t < 0 || t == n || channel_in(s.drumchannel_mask, t)) continue;
      if (channel_in(s.drumchannels, n)) {
        s.drumchannels |= channel_bit(t);
      } else {
        s.drumchannels &= ~channel_bit(t);
      }
    }
  }
  // Stays -1 when the list has no channel events.
  if (SongInfo* info = current_song_info()) info->max_channel = max_channel;
}

// The total is zeroed first, so it reads 0 when the conversion fails.
std::vector<MidiEvent> convert_event_list(int32_t divisions, int32_t rate, int32_t* total_samples) {
  *total_samples = 0;
  Converter converter(divisions, rate);
  return converter.run(total_samples);
}

}  // namespace ondalyre
