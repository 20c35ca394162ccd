#pragma once
// The settings variables of a synthesizer, named by their INI keys. Built-in
// defaults, command-line options, configuration `opt` lines and (in the GUI)
// the INI file all write the same fields of `settings()`.
// The selected output mode, interface and WRD tracer keep their own fields
// (encoding, verbosity, ...) in their records; only the tracer's option text
// lives here. Tests call reset_settings() to get the built-in defaults back.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ondalyre {

constexpr int MAX_CHANNELS = 32;

// A set of the 32 channels: bit n stands for channel n + 1.
using ChannelSet = uint32_t;

constexpr ChannelSet channel_bit(int channel_index) {
  return ChannelSet{1} << (static_cast<unsigned>(channel_index) & 31u);
}
constexpr bool channel_in(ChannelSet set, int channel_index) {
  return (set & channel_bit(channel_index)) != 0;
}

struct Settings {
  // Program name printed by the usage text.
  std::string program_name = "Ondalyre";

  int amplification = 70;  // percent, 0..800
  int antialiasing_allowed = 0;
  int buffer_fragments = -1;  // -1: the output mode's own default
  int presence_balance = -1;  // r 0, l 1, b 2, c -1
  double presence_delay_msec = 25.0;
  int control_ratio = 0;  // 0: output rate / 1000 within 1..255
  // Channels 10 and 26 (the second port mirrors the first).
  ChannelSet drumchannels = channel_bit(9) | channel_bit(25);
  ChannelSet drumchannel_mask = 0;  // channels whose drum setting the user gave
  // Copies the engine restores between songs.
  ChannelSet default_drumchannels = channel_bit(9) | channel_bit(25);
  ChannelSet default_drumchannel_mask = 0;
  ChannelSet quietchannels = 0;
  int adjust_panning_immediately = 0;
  int fast_decay = 0;
  // 0 per channel; -1 once a default instrument is installed.
  std::array<int, MAX_CHANNELS> default_program{};
  int opt_realtime_playing = 0;
  int noise_shap_type = 0;         // 0..4
  std::array<int, 4> ns_tap{};     // noise-shaping taps
  bool output_name_given = false;  // -o was given
  bool play_mode_given = false;    // -O was given
  std::string output_name;         // -o file ("-": standard output)
  std::string default_patch_name;  // -P, at most 255 characters
  int voices = 32;                 // 1..256
  int modify_release = 0;          // 0 off; 1..4 release table row
  int do_reverb_flag = 0;
  int32_t allocate_cache_size = 2097152;
  int output_rate = 0;  // 0: the output mode's own rate
  std::string output_text_code = "SJIS";
  int free_instruments_afterwards = 0;
  int wrdt_id = '-';           // selected WRD tracer letter
  std::string wrdt_open_opts;  // handed to the tracer's open
  int opt_rcpcv_dll = 0;

  // Synth extension modes (-E).
  int opt_modulation_wheel = 1;
  int opt_portamento = 1;
  int opt_nrpn_vibrato = 1;
  int opt_reverb_control = 0;
  int opt_chorus_control = 0;  // 0 off, else level 1..127
  int opt_channel_pressure = 0;
  int opt_trace_text_meta_event = 0;
  int opt_overlap_voice_allow = 1;
  int opt_default_mid = 0;  // default manufacturer id
  int default_tonebank = 0;
  int special_tonebank = -1;  // -1: none

  // Without INI keys.
  bool evil_priority = false;               // -e
  bool search_dir_given = false;            // -L
  bool config_file_read = false;            // -c, start-up
  std::vector<std::string> config_files;    // the -c files read, in order
  std::vector<std::string> config_strings;  // -x texts, escapes replaced
  int jobs = 1;                             // --jobs: songs rendered at once, 1..MAX_JOBS
  bool jobs_given = false;                  // --jobs was given
  // A file per song (--out-dir) and what goes with it.
  std::string out_dir;    // --out-dir; empty: one output for the run
  std::string song_list;  // --list: a file of song names, one a line ("-": stdin)
  std::string manifest;   // --manifest: JSON lines, one per song
  bool resume = false;    // --resume: pass by the songs the manifest says are done
  int shard_index = 0;    // --shard K/N: K (1..N), 0 for none
  int shard_count = 0;    // N
  int stems = 0;          // --stems: 0 none, 1 by channel, 2 by program
};

constexpr int MAX_JOBS = 256;

// The current synthesizer's settings.
Settings& settings();

// Back to the built-in defaults.
void reset_settings();

// Whether the channel (0..31) is a drum channel now; false for any other
// number.
bool is_drum_channel(int channel);
// Makes the channel a drum channel or a melodic one. false (no change) for a
// channel outside 0..31 or one whose role the user fixed (drumchannel_mask).
bool set_drum_channel(int channel, bool on);

}  // namespace ondalyre
