#include "gui/ini_settings.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "app/startup.h"
#include "core/options.h"
#include "core/settings.h"
#include "engine/play_song.h"
#include "gui/ini_file.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"

namespace ondalyre {

namespace {

constexpr char kPlayerSection[] = "PLAYER";
constexpr char kProgramSection[] = "ONDALYRE";
// This platform's nearest face to the Mincho of the original settings.
constexpr char kDefaultFont[] = "Serif";

// variables are the GUI settings in force; gui and player are the records
// merge_settings_at_startup() fills and writes; path stays empty until init_settings() or the
// first read or write works it out.
struct IniState {
  GuiSettings variables;
  GuiSettings gui;
  PlayerSettings player;
  std::string path;
};

IniState& state() {
  static IniState s;
  return s;
}

// ---- Value encodings ----------------------------------------------------------

int read_int(const std::string& text) {
  return static_cast<int>(std::clamp<long>(leading_integer(text.c_str()), INT32_MIN, INT32_MAX));
}

std::string write_int(int value) { return std::to_string(value); }

// Keeps at most size - 2 bytes, so a size of 10 leaves 8; a size below 2 cuts nothing.
std::string cut(std::string text, size_t size) {
  if (size >= 2 && text.size() > size - 2) text.resize(size - 2);
  return text;
}

int flag(int value) { return value != 0 ? 1 : 0; }

// Rounds towards zero, 12.9 to 12. Converting a double outside the int range is undefined in C++,
// hence the clamp, and NaN would pass through the clamp unchanged.
int truncate_to_int(double value) {
  if (!(value == value)) return 0;  // NaN
  return static_cast<int>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

// ---- Key tables -----------------------------------------------------------------

enum class Kind { INT, TEXT, CHAR, INTS, MID_TEXT };

// One row ties an INI key to a field of Record. Captureless lambdas fit the function pointers, and
// each row sets just one of them: ints for INT, CHAR and INTS, text for TEXT and MID_TEXT.
template <typename Record>
struct Key {
  const char* name;
  Kind kind;
  size_t size;  // text field size or array length
  std::span<int> (*ints)(Record&);
  std::string* (*text)(Record&);
};

// #field makes the member's name the INI key as well, so after renaming a member its value in
// existing files is no longer found.
#define GUI_INT(field)                                                                         \
  {                                                                                            \
#field, Kind::INT, 1, [](GuiSettings & r) { return std::span<int>(&r.field, 1); }, nullptr \
  }
#define GUI_TEXT(field, size)                                                   \
  {                                                                             \
#field, Kind::TEXT, size, nullptr, [](GuiSettings & r) { return &r.field; } \
  }
#define PL_INT(field)                                                                             \
  {                                                                                               \
#field, Kind::INT, 1, [](PlayerSettings & r) { return std::span<int>(&r.field, 1); }, nullptr \
  }
#define PL_CHAR(field)                                                                             \
  {                                                                                                \
#field, Kind::CHAR, 1, [](PlayerSettings & r) { return std::span<int>(&r.field, 1); }, nullptr \
  }
// The size of 0 is not used: the span covers the whole array and gives the loops their length.
#define PL_INTS(field)                                                                         \
  {                                                                                            \
#field, Kind::INTS, 0, [](PlayerSettings & r) { return std::span<int>(r.field); }, nullptr \
  }
#define PL_TEXT(key, field, size)                                              \
  {                                                                            \
    key, Kind::TEXT, size, nullptr, [](PlayerSettings& r) { return &r.field; } \
  }

const Key<GuiSettings> kGuiKeys[] = {
    GUI_INT(InitMinimizeFlag),
    GUI_INT(DebugWndStartFlag),
    GUI_INT(ConsoleWndStartFlag),
    GUI_INT(ListWndStartFlag),
    GUI_INT(TracerWndStartFlag),
    GUI_INT(DocWndStartFlag),
    GUI_INT(WrdWndStartFlag),
    GUI_INT(DebugWndFlag),
    GUI_INT(ConsoleWndFlag),
    GUI_INT(ListWndFlag),
    GUI_INT(TracerWndFlag),
    GUI_INT(DocWndFlag),
    GUI_INT(WrdWndFlag),
    GUI_INT(SoundSpecWndFlag),
    GUI_INT(SubWindowMax),
    GUI_TEXT(ConfigFile, INI_PATH_SIZE),
    GUI_TEXT(PlaylistFile, INI_PATH_SIZE),
    GUI_TEXT(PlaylistHistoryFile, INI_PATH_SIZE),
    GUI_TEXT(MidiFileOpenDir, INI_PATH_SIZE),
    GUI_TEXT(ConfigFileOpenDir, INI_PATH_SIZE),
    GUI_TEXT(PlaylistFileOpenDir, INI_PATH_SIZE),
    GUI_INT(ProcessPriority),
    GUI_INT(PlayerThreadPriority),
    GUI_INT(MidiPlayerThreadPriority),
    GUI_INT(MainThreadPriority),
    GUI_INT(TracerThreadPriority),
    GUI_INT(WrdThreadPriority),
    GUI_TEXT(SystemFont, INI_FONT_SIZE),
    GUI_TEXT(PlayerFont, INI_FONT_SIZE),
    GUI_TEXT(WrdFont, INI_FONT_SIZE),
    GUI_TEXT(DocFont, INI_FONT_SIZE),
    GUI_TEXT(ListFont, INI_FONT_SIZE),
    GUI_TEXT(TracerFont, INI_FONT_SIZE),
    GUI_INT(SystemFontSize),
    GUI_INT(PlayerFontSize),
    GUI_INT(WrdFontSize),
    GUI_INT(DocFontSize),
    GUI_INT(ListFontSize),
    GUI_INT(TracerFontSize),
    GUI_INT(WrdGraphicFlag),
    GUI_INT(TraceGraphicFlag),
    GUI_INT(DocMaxSize),
    GUI_TEXT(DocFileExt, INI_FONT_SIZE),
};

const Key<PlayerSettings> kPlayerKeys[] = {
    PL_INT(free_instruments_afterwards),
    PL_INT(quietchannels),
    PL_INT(presence_balance),
    PL_INT(presence_delay_msec),
    PL_INT(do_reverb_flag),
    PL_INT(drumchannels),
    PL_INT(drumchannel_mask),
    PL_INT(default_drumchannels),
    PL_INT(default_drumchannel_mask),
    PL_CHAR(play_mode_id_character),
    PL_INT(play_mode_encoding),
    PL_CHAR(pmp_id_character),
    PL_TEXT("OutputName", OutputName, INI_PATH_SIZE),
    PL_INT(antialiasing_allowed),
    PL_INT(fast_decay),
    PL_INT(adjust_panning_immediately),
    PL_INT(output_rate),
    PL_INTS(default_program),
    PL_INT(amplification),
    PL_INT(control_ratio),
    PL_INT(voices),
    PL_INT(modify_release),
    PL_INT(view_soundspec_flag),
    PL_INT(allocate_cache_size),
    PL_TEXT("allocate_chace_size_string", allocate_chace_size_string, INI_SHORT_SIZE),
    PL_INT(ctl_verbosity),
    PL_CHAR(ctl_id_character),
    PL_INT(ctl_trace_playing),
    PL_INT(buffer_fragments),
    PL_TEXT("output_text_code", output_text_code, INI_SHORT_SIZE),
    PL_INT(opt_modulation_wheel),
    PL_INT(opt_portamento),
    PL_INT(opt_nrpn_vibrato),
    PL_INT(opt_reverb_control),
    PL_INT(opt_chorus_control),
    PL_INTS(opt_chorus_control2),
    PL_INT(opt_channel_pressure),
    PL_INT(opt_trace_text_meta_event),
    PL_INT(opt_overlap_voice_allow),
    PL_INT(opt_default_mid),
    {"opt_default_mid_str", Kind::MID_TEXT, INI_MID_TEXT_SIZE, nullptr,
     [](PlayerSettings& r) { return &r.opt_default_mid_str; }},
    PL_INT(default_tonebank),
    PL_INT(special_tonebank),
    PL_INT(opt_realtime_playing),
    PL_INT(opt_rcpcv_dll),
    PL_CHAR(wrdt_id),
    PL_TEXT("wrdt_open_opts", wrdt_open_opts, INI_SHORT_SIZE),
    PL_INT(noise_shap_type),
    PL_INTS(ns_tap),
};

#undef GUI_INT
#undef GUI_TEXT
#undef PL_INT
#undef PL_CHAR
#undef PL_INTS
#undef PL_TEXT

// The 256-byte text as 64 little-endian words.
void read_mid_text(const IniFile& ini, const char* section, const char* name, std::string* text) {
  // Starts from the text already held, so a word whose key is absent keeps its four bytes.
  std::array<unsigned char, INI_MID_TEXT_SIZE> bytes{};
  std::memcpy(bytes.data(), text->data(), std::min(text->size(), bytes.size() - 1));
  for (size_t i = 0; i < bytes.size() / 4; ++i) {
    std::optional<std::string> v = ini.get(section, std::string(name) + std::to_string(i));
    if (!v) continue;
    const auto word = static_cast<uint32_t>(read_int(*v));
    // The lowest byte comes first: 29543 is 0x7367, which gives 0x67 'g' and then 0x73 's'.
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
  }
  bytes.back() = 0;
  *text = std::string(reinterpret_cast<const char*>(bytes.data()));
}

// Writes every word, zeros included, so that nothing of an earlier, longer text stays in the file;
// "gs" gives 29543 in the first key and 0 in the others.
void write_mid_text(IniFile& ini, const char* section, const char* name, const std::string& text) {
  std::array<unsigned char, INI_MID_TEXT_SIZE> bytes{};
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size() - 1));
  for (size_t i = 0; i < bytes.size() / 4; ++i) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4; ++b) word |= uint32_t{bytes[i * 4 + b]} << (8 * b);
    // Words with the top bit set go out as negative numbers; as unsigned ones they would be
    // clamped by read_int() and come back changed.
    ini.set(section, std::string(name) + std::to_string(i), write_int(static_cast<int32_t>(word)));
  }
}

// An absent key leaves its field alone, so the caller fills the record with the values to fall
// back on before the call.
template <typename Record>
void read_keys(const IniFile& ini, const char* section, std::span<const Key<Record>> keys,
               Record& record) {
  for (const Key<Record>& k : keys) {
    switch (k.kind) {
      case Kind::INT:
        if (std::optional<std::string> v = ini.get(section, k.name))
          k.ints(record)[0] = read_int(*v);
        break;
      case Kind::CHAR:
        // An empty value stores 0, which apply_player_settings() takes as no choice for the
        // output, interface and tracer letters. The unsigned char keeps bytes above 127 from
        // turning negative.
        if (std::optional<std::string> v = ini.get(section, k.name))
          k.ints(record)[0] = v->empty() ? 0 : static_cast<unsigned char>((*v)[0]);
        break;
      case Kind::TEXT:
        if (std::optional<std::string> v = ini.get(section, k.name))
          *k.text(record) = cut(std::move(*v), k.size);
        break;
      case Kind::INTS: {
        std::span<int> values = k.ints(record);
        // The index is part of the key: default_program0, default_program1 and so on, each one
        // optional by itself.
        for (size_t i = 0; i < values.size(); ++i)
          if (std::optional<std::string> v = ini.get(section, k.name + std::to_string(i)))
            values[i] = read_int(*v);
        break;
      }
      case Kind::MID_TEXT:
        read_mid_text(ini, section, k.name, k.text(record));
        break;
    }
  }
}

bool listed(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The record comes by value because the table's accessors need a non-const one, while
// write_settings_file() holds const references.
template <typename Record>
void write_keys(IniFile& ini, const char* section, std::span<const Key<Record>> keys,
                Record record) {
  for (const Key<Record>& k : keys) {
    switch (k.kind) {
      case Kind::INT:
        ini.set(section, k.name, write_int(k.ints(record)[0]));
        break;
      case Kind::CHAR: {
        const int c = k.ints(record)[0];
        ini.set(section, k.name, c == 0 ? std::string() : std::string(1, static_cast<char>(c)));
        break;
      }
      case Kind::TEXT:
        ini.set(section, k.name, cut(*k.text(record), k.size));
        break;
      case Kind::INTS: {
        std::span<int> values = k.ints(record);
        for (size_t i = 0; i < values.size(); ++i)
          ini.set(section, k.name + std::to_string(i), write_int(values[i]));
        break;
      }
      case Kind::MID_TEXT:
        write_mid_text(ini, section, k.name, *k.text(record));
        break;
    }
  }
}

// The reverse of the text test in apply_player_settings(). Other ids give an empty text, which
// there leaves the number in opt_default_mid in force.
std::string mid_text(int maker_id) {
  switch (maker_id) {
    case 0x41:
      return "gs";
    case 0x43:
      return "xg";
    case 0x7E:
      return "gm";
    default:
      return {};
  }
}

bool same_value(const Key<PlayerSettings>& k, PlayerSettings& a, PlayerSettings& b) {
  if (k.text) return *k.text(a) == *k.text(b);
  const std::span<int> x = k.ints(a), y = k.ints(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The values of `keys` from `from` into `to`. `from` is a copy: the key
// accessors take records they may write.
void take_keys(PlayerSettings& to,
               PlayerSettings from,  // NOLINT(performance-unnecessary-value-param)
               const std::vector<std::string>& keys) {
  for (const Key<PlayerSettings>& k : kPlayerKeys) {
    if (!listed(keys, k.name)) continue;
    if (k.text) {
      *k.text(to) = *k.text(from);
    } else {
      const std::span<int> source = k.ints(from);
      std::copy(source.begin(), source.end(), k.ints(to).begin());
    }
  }
}

// 0 derives the ratio from the rate: 44100 / 1000 gives 44. The clamp also lifts negative ratios,
// and the 0 that a rate below 1000 would give, to 1.
int control_ratio_rule(int ratio, int rate) {
  if (ratio == 0) ratio = rate / 1000;
  return std::clamp(ratio, 1, 255);
}

}  // namespace

// The references these three return stay valid across reset_ini_settings(), which only assigns new
// contents to the same object.
GuiSettings& gui_variables() { return state().variables; }
GuiSettings& current_gui_settings() { return state().gui; }
PlayerSettings& current_player_settings() { return state().player; }

std::string settings_file_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path dir;
  if (xdg && *xdg)
    dir = std::filesystem::path(xdg) / "ondalyre";
  else if (home && *home)
    dir = std::filesystem::path(home) / ".config" / "ondalyre";
  else
    dir = ".";
  return (dir / "ondagui.ini").string();
}

// Sets the path, file names, directories and fonts; the numbers and DocFileExt keep what the
// record holds. A key absent from the file later falls back on these values.
void init_settings() {
  IniState& s = state();
  s.path = settings_file_path();
  GuiSettings& v = s.variables;
  v.ConfigFile = cut(default_config_file(), INI_PATH_SIZE);
  v.PlaylistFile.clear();
  v.PlaylistHistoryFile.clear();
  v.MidiFileOpenDir.clear();
  v.ConfigFileOpenDir.clear();
  v.PlaylistFileOpenDir.clear();
  for (std::string* font :
       {&v.SystemFont, &v.PlayerFont, &v.WrdFont, &v.DocFont, &v.ListFont, &v.TracerFont})
    *font = kDefaultFont;
}

// On a failed load both records stay as the caller filled them. A missing file is no failure: the
// profile is empty, so again nothing changes.
void read_settings_file(GuiSettings& gui, PlayerSettings& player) {
  IniState& s = state();
  if (s.path.empty()) s.path = settings_file_path();
  IniFile ini;
  std::string error;
  if (!ini.load(s.path, &error)) {
    message(MSG_WARNING, LEVEL_NORMAL, "Cannot read %s: %s", s.path.c_str(), error.c_str());
    return;
  }
  read_keys<GuiSettings>(ini, kPlayerSection, kGuiKeys, gui);
  read_keys<PlayerSettings>(ini, kProgramSection, kPlayerKeys, player);
}

// Loads the file afresh, changes the known keys in memory and saves the whole, so edits made to
// other lines since the last read are kept too.
bool write_settings_file(const GuiSettings& gui, const PlayerSettings& player) {
  IniState& s = state();
  if (s.path.empty()) s.path = settings_file_path();
  IniFile ini;
  std::string error;
  // The lines of the file other than the keys stay, so a file that exists
  // but cannot be read is not written over.
  if (!ini.load(s.path, &error)) {
    message(MSG_WARNING, LEVEL_NORMAL, "Cannot write %s: %s", s.path.c_str(), error.c_str());
    return false;
  }
  write_keys<GuiSettings>(ini, kPlayerSection, kGuiKeys, gui);
  write_keys<PlayerSettings>(ini, kProgramSection, kPlayerKeys, player);
  // An error here is left to save(), which then cannot create its file and reports that.
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(s.path).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  if (!ini.save(s.path, &error)) {
    message(MSG_WARNING, LEVEL_NORMAL, "Cannot write %s: %s", s.path.c_str(), error.c_str());
    return false;
  }
  return true;
}

void collect_gui_settings(GuiSettings& gui) { gui = state().variables; }

// Corrects the caller's record as well as the stored copy, so a file written from it afterwards
// holds the corrected values: a SubWindowMax of 25 becomes 10, a flag of -1 becomes 1.
void apply_gui_settings(GuiSettings& gui) {
  for (int* f : {&gui.InitMinimizeFlag, &gui.DebugWndStartFlag, &gui.ConsoleWndStartFlag,
                 &gui.ListWndStartFlag, &gui.TracerWndStartFlag, &gui.DocWndStartFlag,
                 &gui.WrdWndStartFlag, &gui.DebugWndFlag, &gui.ConsoleWndFlag, &gui.ListWndFlag,
                 &gui.TracerWndFlag, &gui.DocWndFlag, &gui.WrdWndFlag, &gui.SoundSpecWndFlag,
                 &gui.WrdGraphicFlag, &gui.TraceGraphicFlag})
    *f = flag(*f);
  gui.SubWindowMax = std::clamp(gui.SubWindowMax, 1, 10);
  state().variables = gui;
}

// A play mode must be selected before the call. The interface may be null, and then its three
// fields stay as they were in the record.
void collect_player_settings(PlayerSettings& p) {
  const Settings& s = settings();
  const PlayMode* mode = selected_play_mode();
  const CtlInterface* ctl = selected_ctl();
  p.free_instruments_afterwards = s.free_instruments_afterwards;
  p.quietchannels = static_cast<int>(s.quietchannels);
  p.presence_balance = std::clamp(s.presence_balance, -1, 2);
  p.presence_delay_msec = truncate_to_int(s.presence_delay_msec);
  p.do_reverb_flag = flag(s.do_reverb_flag);
  p.drumchannels = static_cast<int>(s.drumchannels);
  p.drumchannel_mask = static_cast<int>(s.drumchannel_mask);
  p.default_drumchannels = static_cast<int>(s.drumchannels);
  p.default_drumchannel_mask = static_cast<int>(s.drumchannel_mask);
  p.play_mode_id_character = mode->id_character;
  p.play_mode_encoding = mode->encoding;
  p.OutputName = cut(mode->output_name, INI_PATH_SIZE);
  p.antialiasing_allowed = flag(s.antialiasing_allowed);
  p.fast_decay = flag(s.fast_decay);
  p.adjust_panning_immediately = flag(s.adjust_panning_immediately);
  p.output_rate = std::clamp(mode->rate, 4000, 65000);
  std::copy(s.default_program.begin(), s.default_program.end(), p.default_program.begin());
  p.amplification = std::clamp(s.amplification, 0, 800);
  p.control_ratio = control_ratio_rule(s.control_ratio, mode->rate);
  p.voices = std::clamp(s.voices, 1, 256);
  p.modify_release = std::clamp(s.modify_release, 0, 3);
  p.allocate_cache_size = s.allocate_cache_size;
  if (ctl != nullptr) {
    p.ctl_verbosity = ctl->verbosity;
    p.ctl_id_character = ctl->id_character;
    p.ctl_trace_playing = flag(ctl->trace_playing);
  }
  p.buffer_fragments = mode->parameters[0];
  p.output_text_code = s.output_text_code.substr(0, INI_SHORT_SIZE - 1);
  p.opt_modulation_wheel = flag(s.opt_modulation_wheel);
  p.opt_portamento = flag(s.opt_portamento);
  p.opt_nrpn_vibrato = flag(s.opt_nrpn_vibrato);
  p.opt_reverb_control = flag(s.opt_reverb_control);
  p.opt_chorus_control = s.opt_chorus_control & 127;
  p.opt_channel_pressure = flag(s.opt_channel_pressure);
  p.opt_trace_text_meta_event = flag(s.opt_trace_text_meta_event);
  p.opt_overlap_voice_allow = flag(s.opt_overlap_voice_allow);
  p.opt_default_mid = s.opt_default_mid;
  p.opt_default_mid_str = mid_text(s.opt_default_mid);
  p.default_tonebank = s.default_tonebank;
  p.special_tonebank = s.special_tonebank;
  p.opt_realtime_playing = flag(s.opt_realtime_playing);
  p.opt_rcpcv_dll = s.opt_rcpcv_dll;
  p.wrdt_id = selected_wrd_tracer() ? selected_wrd_tracer()->id : s.wrdt_id;
  p.wrdt_open_opts = s.wrdt_open_opts.substr(0, 60);
  p.noise_shap_type = s.noise_shap_type;
  std::copy(s.ns_tap.begin(), s.ns_tap.end(), p.ns_tap.begin());
}

// Puts the record in force. p is not const because output_rate and wrdt_open_opts are corrected in
// it and so reach the file; the other limits touch only the live value, so voices=300 runs as 256
// and stays 300 in the record.
void apply_player_settings(PlayerSettings& p) {
  Settings& s = settings();
  s.free_instruments_afterwards = p.free_instruments_afterwards;
  s.quietchannels = static_cast<ChannelSet>(p.quietchannels);
  s.presence_balance = std::clamp(p.presence_balance, -1, 2);
  s.presence_delay_msec = p.presence_delay_msec;
  s.do_reverb_flag = flag(p.do_reverb_flag);
  s.drumchannels = static_cast<ChannelSet>(p.drumchannels);
  s.drumchannel_mask = static_cast<ChannelSet>(p.drumchannel_mask);
  s.default_drumchannels = static_cast<ChannelSet>(p.default_drumchannels);
  s.default_drumchannel_mask = static_cast<ChannelSet>(p.default_drumchannel_mask);

  // The output mode first, then what belongs to it.
  if (p.play_mode_id_character != 0) {
    const char letter[2] = {static_cast<char>(p.play_mode_id_character), '\0'};
    select_play_mode(letter);
  }
  // Fetched after the selection, since the encoding, name, rate and buffer count below belong to
  // the mode now selected, which may not be the one before.
  PlayMode* mode = selected_play_mode();
  // Only the encoding bits there are.
  mode->encoding =
      p.play_mode_encoding & (PE_MONO | PE_SIGNED | PE_16BIT | PE_ULAW | PE_ALAW | PE_BYTESWAP);
  mode->output_name = p.OutputName;
  s.antialiasing_allowed = flag(p.antialiasing_allowed);
  s.fast_decay = flag(p.fast_decay);
  s.adjust_panning_immediately = flag(p.adjust_panning_immediately);
  p.output_rate = std::clamp(p.output_rate, 4000, 65000);
  mode->rate = p.output_rate;
  // A program outside the table would index past it: -1 (the default
  // instrument) .. 127.
  for (size_t i = 0; i < s.default_program.size(); ++i)
    s.default_program[i] = std::clamp(p.default_program[i], -1, 127);
  s.amplification = std::clamp(p.amplification, 0, 800);
  // Uses the rate just clamped, so the rate must be set first: a ratio of 0 at 44100 gives 44.
  s.control_ratio = control_ratio_rule(p.control_ratio, mode->rate);
  s.voices = std::clamp(p.voices, 1, 256);
  s.modify_release = std::clamp(p.modify_release, 0, 3);
  s.allocate_cache_size = p.allocate_cache_size;

  // The interface first, then its fields.
  if (p.ctl_id_character != 0) {
    const char letter[2] = {static_cast<char>(p.ctl_id_character), '\0'};
    if (select_interface(letter) == 0) selected_ctl()->id_character = p.ctl_id_character;
  }
  if (CtlInterface* ctl = selected_ctl()) {
    ctl->verbosity = p.ctl_verbosity;
    ctl->trace_playing = flag(p.ctl_trace_playing);
    // Tracing and the immediate play queue exclude each other: a trace_playing of 0 switches the
    // queue to immediate, 1 switches that off.
    set_play_queue_immediate(ctl->trace_playing == 0);
  }
  // -1 leaves the mode's own count; anything else is brought into 3 to 1000, so 0 becomes 3.
  if (p.buffer_fragments != -1) mode->parameters[0] = std::clamp(p.buffer_fragments, 3, 1000);

  s.opt_modulation_wheel = flag(p.opt_modulation_wheel);
  s.opt_portamento = flag(p.opt_portamento);
  s.opt_nrpn_vibrato = flag(p.opt_nrpn_vibrato);
  s.opt_reverb_control = flag(p.opt_reverb_control);
  s.opt_chorus_control = p.opt_chorus_control & 127;
  s.opt_channel_pressure = flag(p.opt_channel_pressure);
  s.opt_trace_text_meta_event = flag(p.opt_trace_text_meta_event);
  s.opt_overlap_voice_allow = flag(p.opt_overlap_voice_allow);
  s.opt_default_mid = p.opt_default_mid;
  const std::string& mid = p.opt_default_mid_str;
  // The text wins over the number set above: "gs" gives 0x41 even when opt_default_mid is 0x43. An
  // empty text, mixed case such as "Gs" or any other word leaves the number.
  if (mid == "gs" || mid == "GS")
    s.opt_default_mid = 0x41;
  else if (mid == "xg" || mid == "XG")
    s.opt_default_mid = 0x43;
  else if (mid == "gm" || mid == "GM")
    s.opt_default_mid = 0x7E;
  // Banks outside the tables would index past them.
  s.default_tonebank = std::clamp(p.default_tonebank, 0, 127);
  s.special_tonebank = std::clamp(p.special_tonebank, -1, 127);
  s.opt_realtime_playing = flag(p.opt_realtime_playing);
  s.opt_rcpcv_dll = p.opt_rcpcv_dll;

  // The id and its options travel as one string, so the id 'x' with the options "ab" becomes
  // "xab". An id of 0 keeps the tracer already selected.
  if (p.wrdt_id != 0) {
    p.wrdt_open_opts = p.wrdt_open_opts.substr(0, INI_SHORT_SIZE - 1);
    const std::string text = std::string(1, static_cast<char>(p.wrdt_id)) + p.wrdt_open_opts;
    select_wrd_tracer(text.c_str());
  }

  s.noise_shap_type = p.noise_shap_type;
  set_option('n', std::to_string(p.noise_shap_type).c_str());
}

std::vector<std::string> differing_player_keys(const PlayerSettings& a, const PlayerSettings& b) {
  PlayerSettings x = a, y = b;
  std::vector<std::string> keys;
  for (const Key<PlayerSettings>& k : kPlayerKeys)
    if (!same_value(k, x, y)) keys.emplace_back(k.name);
  return keys;
}

// Called by run_gui_program() before the window and the start thread exist. The player half of the
// file goes into a local record and is dropped; merge_settings_at_startup() reads it again once
// the command line and the configuration file have been dealt with.
void load_early_settings() {
  init_settings();
  GuiSettings gui;
  collect_gui_settings(gui);
  PlayerSettings player;
  read_settings_file(gui, player);
  apply_gui_settings(gui);
}

void merge_settings_at_startup(const std::vector<std::string>& given_keys,
                               const PlayerSettings& before_options) {
  IniState& s = state();
  collect_gui_settings(s.gui);
  PlayerSettings program;
  collect_player_settings(program);
  // The file is merged with the settings as they are without the command
  // line; the command line's values then hold for the run.
  PlayerSettings without_options = program;
  take_keys(without_options, before_options, given_keys);
  read_settings_file(s.gui, without_options);
  s.player = without_options;
  take_keys(s.player, program, given_keys);
  apply_gui_settings(s.gui);
  apply_player_settings(s.player);
  // What applying clamped is written as applied; the command line's keys
  // as they were without it.
  PlayerSettings written = s.player;
  take_keys(written, without_options, given_keys);
  write_settings_file(s.gui, written);
}

// Empties the path too, so the next read or write works it out again from the environment.
void reset_ini_settings() { state() = IniState{}; }

}  // namespace ondalyre
