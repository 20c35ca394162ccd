#pragma once
// The command numbers of the main window's menus, toolbars and window menu,
// and the state the progress and volume bars keep between the user's moves
// and the song's.

namespace ondalyre {

enum : int {
  CMD_CANCEL = 2,
  CMD_CONFIG_A = 201,
  CMD_CONFIG_B = 202,
  CMD_CONFIG_C = 203,
  CMD_CONFIG_D = 204,
  CMD_ABOUT = 1044,
  CMD_OPEN_FILE = 1198,
  CMD_OPEN_DIRECTORY = 1199,
  CMD_LOAD_PLAYLIST = 1200,
  CMD_SAVE_PLAYLIST = 1201,
  CMD_EXIT = 1202,
  CMD_LOAD_INI = 1203,
  CMD_SAVE_INI = 1204,
  CMD_LIST_WINDOW = 1205,
  CMD_TRACER_WINDOW = 1206,
  CMD_DOC_WINDOW = 1207,
  CMD_WRD_WINDOW = 1208,
  CMD_SPECTROGRAM_WINDOW = 1209,
  CMD_CONSOLE_WINDOW = 1210,
  CMD_DEBUG_WINDOW = 1211,
  CMD_TOPIC = 1212,
  CMD_HELP = 1213,
  CMD_VERSION = 1214,
  CMD_STOP = 12501,
  CMD_PAUSE = 12502,
  CMD_PREVIOUS = 12503,
  CMD_REWIND = 12504,
  CMD_PLAY = 12505,
  CMD_FAST_FORWARD = 12506,
  CMD_NEXT = 12507,
  CMD_CONSOLE_BUTTON = 12511,
  CMD_LIST_BUTTON = 12512,
  CMD_TRACER_BUTTON = 12513,
  CMD_DOC_BUTTON = 12514,
  CMD_WRD_BUTTON = 12515,
  CMD_SPECTROGRAM_BUTTON = 12516,
  CMD_SCREEN_SAVER = 0xF140,
};

// Ranges of the bars: progress in thousandths of the song, volume as
// 200 - percent so that up is louder.
constexpr int PROGRESS_RANGE = 1000;
constexpr int VOLUME_RANGE = 200;
// Passes the bar keeps still after the user moved it.
constexpr int PROGRESS_HOLD_OFF = 10;
constexpr int VOLUME_HOLD_OFF = 3;

struct BarState {
  int position = 0;  // last set
  bool dragging = false;
  int hold_off = 0;
};

}  // namespace ondalyre
