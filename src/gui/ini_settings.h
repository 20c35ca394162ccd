#pragma once
// The GUI's settings file ondagui.ini: section "PLAYER" (windows, fonts, file
// locations: GuiSettings) and section "ONDALYRE" (the synthesizer and output
// settings the options also set: PlayerSettings). The file is read on the UI
// thread before any window exists, then read, merged and written once more
// during start-up, after the options and the configuration file: a setting
// in the file wins over the command line, and after the first run the file
// lists every key with the value in effect.
//
// Values in the file: ints as decimal text (leading blanks, a sign, digits;
// no digits give 0), characters as their first byte, texts cut to their
// field, int arrays as keys name0, name1, ... A key that is missing or holds
// "INVALID PARAMETER" leaves the field unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ondalyre {

// Field sizes of the file's texts (a text of size n holds n - 2 characters).
constexpr size_t INI_PATH_SIZE = 292;
constexpr size_t INI_FONT_SIZE = 256;
constexpr size_t INI_SHORT_SIZE = 64;
constexpr size_t INI_MID_TEXT_SIZE = 256;

struct GuiSettings {
  int InitMinimizeFlag = 0;
  int DebugWndStartFlag = 1;
  int ConsoleWndStartFlag = 0;
  int ListWndStartFlag = 0;
  int TracerWndStartFlag = 0;
  int DocWndStartFlag = 0;
  int WrdWndStartFlag = 0;
  int DebugWndFlag = 1;
  int ConsoleWndFlag = 1;
  int ListWndFlag = 1;
  int TracerWndFlag = 0;
  int DocWndFlag = 0;
  int WrdWndFlag = 0;
  int SoundSpecWndFlag = 0;
  int SubWindowMax = 2;
  std::string ConfigFile;
  std::string PlaylistFile;
  std::string PlaylistHistoryFile;
  std::string MidiFileOpenDir;
  std::string ConfigFileOpenDir;
  std::string PlaylistFileOpenDir;
  int ProcessPriority = 0;
  int PlayerThreadPriority = 0;
  int MidiPlayerThreadPriority = 0;
  int MainThreadPriority = 0;
  int TracerThreadPriority = 0;
  int WrdThreadPriority = 0;
  std::string SystemFont;
  std::string PlayerFont;
  std::string WrdFont;
  std::string DocFont;
  std::string ListFont;
  std::string TracerFont;
  int SystemFontSize = 9;
  int PlayerFontSize = 16;
  int WrdFontSize = 16;
  int DocFontSize = 16;
  int ListFontSize = 16;
  int TracerFontSize = 16;
  int WrdGraphicFlag = 0;
  int TraceGraphicFlag = 0;
  int DocMaxSize = 0;
  std::string DocFileExt;
};

struct PlayerSettings {
  int free_instruments_afterwards = 0;
  int quietchannels = 0;
  int presence_balance = -1;
  int presence_delay_msec = 0;
  int do_reverb_flag = 0;
  int drumchannels = 0;
  int drumchannel_mask = 0;
  int default_drumchannels = 0;
  int default_drumchannel_mask = 0;
  int play_mode_id_character = 0;
  int play_mode_encoding = 0;
  int pmp_id_character = 0;
  std::string OutputName;
  int antialiasing_allowed = 0;
  int fast_decay = 0;
  int adjust_panning_immediately = 0;
  int output_rate = 0;
  std::array<int, 32> default_program{};
  int amplification = 0;
  int control_ratio = 0;
  int voices = 0;
  int modify_release = 0;
  int view_soundspec_flag = 0;
  int allocate_cache_size = 0;
  std::string allocate_chace_size_string;
  int ctl_verbosity = 0;
  int ctl_id_character = 0;
  int ctl_trace_playing = 0;
  int buffer_fragments = -1;
  std::string output_text_code;
  int opt_modulation_wheel = 0;
  int opt_portamento = 0;
  int opt_nrpn_vibrato = 0;
  int opt_reverb_control = 0;
  int opt_chorus_control = 0;
  std::array<int, 32> opt_chorus_control2{};
  int opt_channel_pressure = 0;
  int opt_trace_text_meta_event = 0;
  int opt_overlap_voice_allow = 0;
  int opt_default_mid = 0;
  std::string opt_default_mid_str;  // kept in the file as 64 ints of 4 bytes
  int default_tonebank = 0;
  int special_tonebank = 0;
  int opt_realtime_playing = 0;
  int opt_rcpcv_dll = 0;
  int wrdt_id = 0;
  std::string wrdt_open_opts;
  int noise_shap_type = 0;
  std::array<int, 4> ns_tap{};
};

// The GUI's own variables that "PLAYER" keys set (the windows read them).
GuiSettings& gui_variables();
// The pair merged at start-up; it stays current for the run (the windows
// read voices, amplification and output_rate from it).
GuiSettings& current_gui_settings();
PlayerSettings& current_player_settings();

// $XDG_CONFIG_HOME/ondalyre/ondagui.ini (~/.config/... when unset).
std::string settings_file_path();

// The file's path, the default ConfigFile, empty paths, the default fonts
// into gui_variables().
void init_settings();
// Every key of both sections into the records (absent keys change nothing).
// A file that cannot be read gives a message and changes nothing.
void read_settings_file(GuiSettings& gui, PlayerSettings& player);
// Every key of both sections (other lines of the file stay). false after a
// message when the file cannot be written.
bool write_settings_file(const GuiSettings& gui, const PlayerSettings& player);

void collect_gui_settings(GuiSettings& gui);
void apply_gui_settings(GuiSettings& gui);
void collect_player_settings(PlayerSettings& player);
void apply_player_settings(PlayerSettings& player);

// The "ONDALYRE" keys whose values differ between the two records (given
// the records before and after the options: the keys the command line set).
std::vector<std::string> differing_player_keys(const PlayerSettings& a, const PlayerSettings& b);

// The UI thread's read before any window exists.
void load_early_settings();
// The start-up step after the options and the configuration file: collect,
// read, apply, write back. The keys the command line gave (`given_keys`,
// with `before_options` the settings before the options) keep the
// program's values for the run; the file is merged and written as if the
// command line had not given them.
void merge_settings_at_startup(const std::vector<std::string>& given_keys = {},
                               const PlayerSettings& before_options = {});

// Back to a fresh program (tests): variables and the current pair.
void reset_ini_settings();

}  // namespace ondalyre
