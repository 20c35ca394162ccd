// The RCP-family layouts, command names and the decoding of events and track
// headers.

#include "readers/rcp_format.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "core/byte_order.h"
#include "output/ctl_interface.h"

namespace ondalyre {

namespace {

// The offsets fit together: the eight 48-byte template entries at 1030 end at 1414, the header
// size, and the memo's 336 bytes make 12 lines of 28. The two bytes of the divisions value are not
// adjacent here.
constexpr RcpLayoutInfo kOldLayout = {
    .magic = "RCM-PC98V2.0(C)COME ON MUSIC",
    .magic_length = 28,
    .header_size = 1414,
    .title_offset = 32,
    .title_size = 64,
    .memo_offset = 96,
    .memo_size = 336,
    .memo_line_size = 28,
    .track_count_offset = 486,
    .divisions_low_offset = 448,
    .divisions_high_offset = 487,
    .tempo_offset = 449,
    .play_bias_offset = 453,
    .templates_offset = 1030,
    .track_size_bytes = 2,
    .track_header_size = 44,
    .event_size = 4,
    .endless_count = 255,
};

// The templates again close the header: 2840 + 8 * 48 = 3224. The memo line size equals the memo
// size, so the memo is shown as one line.
constexpr RcpLayoutInfo kNewLayout = {
    .magic = "COME ON MUSIC RECOMPOSER RCP3.0",
    .magic_length = 31,
    .header_size = 3224,
    .title_offset = 32,
    .title_size = 64,
    .memo_offset = 160,
    .memo_size = 360,
    .memo_line_size = 360,
    .track_count_offset = 520,
    .divisions_low_offset = 522,
    .divisions_high_offset = 523,
    .tempo_offset = 524,
    .play_bias_offset = 529,
    .templates_offset = 2840,
    .track_size_bytes = 4,
    .track_header_size = 46,
    .event_size = 6,
    .endless_count = 65535,
};

struct CommandName {
  int code;
  const char* name;
};

// The order of rows does not matter, as rcp_command_name spreads them into a table indexed by
// code. A code above 255 would stop that table from compiling.
constexpr CommandName kCommandNames[] = {
    {0x90, "UserExclusive0"},
    {0x91, "UserExclusive1"},
    {0x92, "UserExclusive2"},
    {0x93, "UserExclusive3"},
    {0x94, "UserExclusive4"},
    {0x95, "UserExclusive5"},
    {0x96, "UserExclusive6"},
    {0x97, "UserExclusive7"},
    {0x98, "ChannelExclusive"},
    {0xC0, "DX7 function"},
    {0xC1, "DX parameter"},
    {0xC2, "DX RERF"},
    {0xC3, "TX function"},
    {0xC5, "FB-01 P parameter"},
    {0xC6, "FB-01 S System"},
    {0xC7, "TX81Z V VCED"},
    {0xC8, "TX81Z A ACED"},
    {0xC9, "TX81Z P PCED"},
    {0xCA, "TX81Z S System"},
    {0xCB, "TX81Z E EFFECT"},
    {0xCC, "DX7-2 R REMOTE SW"},
    {0xCD, "DX7-2 A ACED"},
    {0xCE, "DX7-2 P PCED"},
    {0xCF, "TX802 P PCED"},
    {0xD0, "YamahaBase"},
    {0xD1, "YamahaPara"},
    {0xD2, "YamahaDevice"},
    {0xD3, "XGPara"},
    {0xDC, "MKS-7"},
    {0xDD, "RolandBase"},
    {0xDE, "RolandPara"},
    {0xDF, "RolandDevice"},
    {0xE1, "BnkLPrg"},
    {0xE2, "Bank&ProgCng"},
    {0xE5, "KeyScan"},
    {0xE6, "ChChange"},
    {0xE7, "TempoChange"},
    {0xEA, "ChannelAfterTouch"},
    {0xEB, "ControlChange"},
    {0xEC, "ProgChange"},
    {0xED, "AfterTouch"},
    {0xEE, "PitchBend"},
    {0xF5, "KeyChange"},
    {0xF6, "Comment"},
    {0xF7, "2ndEvent"},
    {0xF8, "LoopEnd"},
    {0xF9, "LoopStart"},
    {0xFC, "SameMeasure"},
    {0xFD, "MeasureEnd"},
    {0xFE, "EndOfTrack"},
};

}  // namespace

const RcpLayoutInfo& rcp_layout_info(RcpLayout layout) {
  return layout == RcpLayout::Old ? kOldLayout : kNewLayout;
}

std::string rcp_command_name(int code) {
  if (code >= 0 && code < 128) return "NoteOn " + std::to_string(code);
  // Built at compile time, with null for each code that has no row; the null turns into "Unknown"
  // below. The range test before the lookup matters because code is a plain int.
  static constexpr auto kByCode = [] {
    std::array<const char*, 256> names{};
    for (const CommandName& c : kCommandNames) names[static_cast<size_t>(c.code)] = c.name;
    return names;
  }();
  const char* name = code >= 0 && code < 256 ? kByCode[static_cast<size_t>(code)] : nullptr;
  return name != nullptr ? name : "Unknown";
}

std::string rcp_text(const uint8_t* bytes, size_t n) {
  std::string text(reinterpret_cast<const char*>(bytes), n);
  // c_str() ends in a NUL even when the n bytes hold none, so strlen stops at n at the latest.
  text.resize(std::strlen(text.c_str()));
  const size_t keep = text.find_last_not_of(" \t\r\n");
  // A text of blanks only finds no character to keep and becomes empty.
  text.resize(keep == std::string::npos ? 0 : keep + 1);
  return text;
}

void rcp_detail(const char* format, ...) {
  if (!message_shown(MSG_INFO, LEVEL_DEBUG_DETAIL)) return;
  va_list args;
  va_start(args, format);
  vmessage(MSG_INFO, LEVEL_DEBUG_DETAIL, format, args);
  va_end(args);
}

// In the newer layout the bytes 3C 64 30 00 2C 01 give command 0x3C, b 100, step 48, gate 0x012C =
// 300 and a 0x2C = 44. The older layout has one byte per field, so its step and gate cannot exceed
// 255.
RcpEvent decode_rcp_event(RcpLayout layout, const uint8_t* p) {
  RcpEvent e;
  e.command = p[0];
  if (layout == RcpLayout::Old) {
    e.step = p[1];
    e.a = p[2];
    e.b = p[3];
    e.gate = e.a;
  } else {
    e.b = p[1];
    e.step = load_le16(p + 2);
    e.a = p[4];
    e.gate = load_le16(p + 4);
  }
  return e;
}

RcpTrackHeader decode_rcp_track_header(RcpLayout layout, const uint8_t* p) {
  RcpTrackHeader h;
  h.size = load_le16(p);
  // The fields after the size field lie in the same order in both layouts, so one starting offset
  // serves both. In the older layout it is 2: the channel is at 4 and the name fills 8 to 43, the
  // end of the 44-byte header. In the newer one it is 4 and the name ends at 45.
  const size_t at = rcp_layout_info(layout).track_size_bytes;
  h.number = p[at];
  h.channel = p[at + 2];
  h.key_offset = p[at + 3];
  // Stored 0xFE reads as -2, which moves the track earlier.
  h.time_offset = rcp_signed_byte(p[at + 4]);
  h.skip = p[at + 5];
  h.name.assign(reinterpret_cast<const char*>(p + at + 6), RCP_TRACK_NAME_SIZE);
  return h;
}

}  // namespace ondalyre
