#pragma once
// The file layouts of the RCP sequencer family. RCP and R36 files share the
// older layout (a 1414-byte header, 44-byte track headers, 4-byte events
// {command, step, a, b}); G18 and G36 files share the newer one (a 3224-byte
// header, 46-byte track headers, 6-byte events {command, b, step low, step
// high, gate low, gate high}). Positions are offsets from the file start
// (header) or from the start of the track's size field (tracks).

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondalyre {

enum class RcpLayout { Old, New };

struct RcpLayoutInfo {
  const char* magic;
  size_t magic_length;  // bytes compared
  size_t header_size;   // the first track starts here
  size_t title_offset;
  size_t title_size;  // bytes used
  size_t memo_offset;
  size_t memo_size;
  size_t memo_line_size;  // the memo is shown in lines of this size
  size_t track_count_offset;
  size_t divisions_low_offset;
  size_t divisions_high_offset;
  size_t tempo_offset;
  size_t play_bias_offset;
  size_t templates_offset;  // eight entries of 48 bytes, the template in the last 24
  size_t track_size_bytes;  // little-endian; only the low 16 bits count
  size_t track_header_size;
  size_t event_size;
  uint32_t endless_count;  // a loop end with this count repeats for ever
};

const RcpLayoutInfo& rcp_layout_info(RcpLayout layout);

inline constexpr size_t RCP_MAGIC_SIZE = 32;
inline constexpr int RCP_TEMPLATE_COUNT = 8;
inline constexpr size_t RCP_TEMPLATE_ENTRY_SIZE = 48;
inline constexpr size_t RCP_TEMPLATE_SIZE = 24;
inline constexpr size_t RCP_TRACK_NAME_SIZE = 36;

// Command codes; 0..127 are notes.
enum : uint8_t {
  RCP_USER_EXCLUSIVE0 = 0x90,  // .. 0x97
  RCP_USER_EXCLUSIVE7 = 0x97,
  RCP_CHANNEL_EXCLUSIVE = 0x98,
  RCP_DX7_FUNCTION = 0xC0,  // 0xC0..0xC3 and 0xC5..0xCF are not supported
  RCP_TX802_PCED = 0xCF,
  RCP_YAMAHA_BASE = 0xD0,
  RCP_YAMAHA_PARA = 0xD1,
  RCP_YAMAHA_DEVICE = 0xD2,
  RCP_XG_PARA = 0xD3,
  RCP_MKS7 = 0xDC,
  RCP_ROLAND_BASE = 0xDD,
  RCP_ROLAND_PARA = 0xDE,
  RCP_ROLAND_DEVICE = 0xDF,
  RCP_BANK_L_PROGRAM = 0xE1,
  RCP_BANK_PROGRAM = 0xE2,
  RCP_KEY_SCAN = 0xE5,
  RCP_CHANNEL_CHANGE = 0xE6,
  RCP_TEMPO_CHANGE = 0xE7,
  RCP_CHANNEL_AFTERTOUCH = 0xEA,
  RCP_CONTROL_CHANGE = 0xEB,
  RCP_PROGRAM_CHANGE = 0xEC,
  RCP_AFTERTOUCH = 0xED,
  RCP_PITCH_BEND = 0xEE,
  RCP_KEY_CHANGE = 0xF5,
  RCP_COMMENT = 0xF6,
  RCP_SECOND_EVENT = 0xF7,
  RCP_LOOP_END = 0xF8,
  RCP_LOOP_START = 0xF9,
  RCP_SAME_MEASURE = 0xFC,
  RCP_MEASURE_END = 0xFD,
  RCP_END_OF_TRACK = 0xFE,
};

// The name the debug trace prints: "NoteOn %d" for notes, "Unknown" for a
// code the table does not list.
std::string rcp_command_name(int code);

// One event decoded from its bytes. `gate` is a in the older layout and the
// 16-bit gate field in the newer one, where `a` is the gate's low byte.
struct RcpEvent {
  uint8_t command = 0;
  uint32_t step = 0;
  uint32_t gate = 0;
  uint8_t a = 0;
  uint8_t b = 0;
};

// `bytes` holds at least the layout's event size.
RcpEvent decode_rcp_event(RcpLayout layout, const uint8_t* bytes);

// A byte the file holds as a signed number (time offset, play bias).
inline int rcp_signed_byte(uint8_t byte) { return byte < 128 ? byte : byte - 256; }

// A text of the file (title, memo line, track name, comment): its bytes up
// to the first NUL, trailing blanks removed; not converted.
std::string rcp_text(const uint8_t* bytes, size_t n);

// An info message at the debug-detail level, formatted only when the
// selected interface shows it (the reader gives several per command).
void rcp_detail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The fields of a track header.
struct RcpTrackHeader {
  uint32_t size = 0;  // bytes of the track from its size field on (low 16 bits)
  int number = 0;
  int channel = 0;
  int key_offset = 0;   // the raw byte
  int time_offset = 0;  // signed
  int skip = 0;
  std::string name;  // the raw 36 bytes
};

// `bytes` holds the layout's track header size.
RcpTrackHeader decode_rcp_track_header(RcpLayout layout, const uint8_t* bytes);

}  // namespace ondalyre
