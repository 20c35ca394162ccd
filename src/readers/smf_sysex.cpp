// System exclusive messages of Standard MIDI Files (also used by the RCP
// reader): GS resets, master volume, drum part, key shift and random pan of a
// part, the SC-55 display text, the chorus-text heuristic, XG system on and
// the universal master volume and GM system messages.

#include <algorithm>
#include <cmath>

#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"
#include "readers/song_text.h"

namespace ondalyre {

namespace {

// Translates one system exclusive body, starting after F0, into at most one event. parse_sysex
// notes the maker and compares the leading bytes with the known messages; GS data goes on to
// gs_data_set, which decides by the three address bytes. Events built here carry time 0, so the
// caller has to set the time. Some GS messages give no event but fill the chorus detection in the
// shared ReaderState, which chorus_check tests after each of them.
void set_event(MidiEvent* e, uint8_t type, int channel, int a, int b = 0) {
  e->time = 0;
  e->type = type;
  e->channel = static_cast<uint8_t>(channel & 0xFF);
  e->a = static_cast<uint8_t>(a);
  e->b = static_cast<uint8_t>(b);
}

// Chorus texts begin once a voice-reserve message and all eight part slots
// carry non-zero data.
void chorus_check() {
  ChorusDetection& cd = reader_state().chorus;
  // Once the state is 1 nothing here resets it. The last of the 18 voice-reserve bytes stands for
  // the whole message: while it is 0, the message counts as not received.
  if (cd.state == 1 || cd.voice_reserve[17] == 0) return;
  for (const auto& slot : cd.slots) {
    if (slot[2] == 0) return;
  }
  message(MSG_INFO, LEVEL_DEBUG, "Chorus text start");
  cd.state = 1;
}

// Needs at least 10 bytes, which parse_sysex checks: the address is in p[4] to p[6] and up to
// three data bytes follow from p[7].
int gs_data_set(const uint8_t* p, int32_t n, MidiEvent* event) {
  const int port = reader_state().midi_port;
  const uint8_t a0 = p[4], a1 = p[5], a2 = p[6];
  const uint8_t v = p[7];
  const int k = a1 & 0x0F;
  // Part 0 is the drum channel 9, parts 1 to 9 are channels 0 to 8, and 10 to 15 keep their
  // number. On port 1, part 0 thus becomes channel 25.
  const int channel = (k == 0 ? 9 : k <= 9 ? k - 1 : k) + 16 * port;
  const bool part = a0 == 0x40 && (a1 & 0xF0) == 0x10;

  if (part && a2 == 0x15) {
    set_event(event, ME_DRUMPART, channel, v);
    return 1;
  }
  if (part && a2 == 0x16) {
    set_event(event, ME_KEYSHIFT, channel, v);
    return 1;
  }
  if (a0 == 0x40 && a1 == 0x00 && a2 == 0x04) {
    uint32_t volume = 0xFFFF;
    // Scales 0 to 127 to 16 bits: 64 gives 33025, or 0x8101, sent as a = 0x01 and b = 0x81. 127
    // and above keep the full 0xFFFF.
    if (v < 127) volume = std::min<uint32_t>(0xFFFF, static_cast<uint32_t>(v * 516.0236220472441));
    set_event(event, ME_MASTER_VOLUME, 0, static_cast<int>(volume & 0xFF),
              static_cast<int>(volume >> 8));
    return 1;
  }
  if (part && (a2 == 0x19 || a2 == 0x02 || a2 == 0x40 || a2 == 0x03)) return 0;
  if (part && a2 == 0x1C) {
    set_event(event, ME_RANDOM_PAN, channel, 0);
    return 1;
  }
  const uint32_t address = (uint32_t{a0} << 16) | (uint32_t{a1} << 8) | a2;
  if (address >= 0x402000 && address <= 0x402F5A) return 0;
  ChorusDetection& cd = reader_state().chorus;
  if (a0 == 0x40 && a1 == 0x01 && a2 >= 0x30 && a2 <= 0x3F) {
    // Addresses 0x38 to 0x3F fill slots 0 to 7; the lower ones store nothing.
    if (a2 >= 0x38) std::copy(p + 7, p + 10, cd.slots[a2 - 0x38].begin());
    chorus_check();
    return 0;
  }
  if (a0 == 0x40 && a1 == 0x01 && a2 == 0x10) {
    // The 18 bytes end at p[24], so a shorter message is not copied.
    if (n >= 25) std::copy(p + 7, p + 25, cd.voice_reserve.begin());
    chorus_check();
    return 0;
  }
  if ((a0 == 0x40 || a0 == 0x00) && a1 == 0x00 && a2 == 0x7F) {
    set_event(event, ME_RESET, 0, GS_SYSTEM_MODE);
    return 1;
  }
  return 0;
}

bool starts(const uint8_t* p, int32_t n, std::initializer_list<uint8_t> prefix) {
  if (n < static_cast<int32_t>(prefix.size())) return false;
  return std::equal(prefix.begin(), prefix.end(), p);
}

}  // namespace

int parse_sysex(const uint8_t* p, int32_t n, MidiEvent* event) {
  if (p == nullptr || n < 1) return 0;
  if (SongInfo* info = current_song_info()) {
    // A maker below MAKER_GM stays once it is stored; a value from MAKER_GM up is replaced by the
    // next message.
    if (info->system_maker == MAKER_NONE || info->system_maker >= MAKER_GM) {
      info->system_maker = p[0];
    }
  }
  if (n >= 10 && starts(p, n, {0x41, 0x10, 0x42, 0x12})) return gs_data_set(p, n, event);

  if (n > 9 && starts(p, n, {0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00})) {
    // Leaves out the 7 leading bytes and the last two, the checksum and F7. With n = 20 the text
    // has 11 bytes, and n > 9 ensures at least one.
    std::string_view text(reinterpret_cast<const char*>(p + 7), static_cast<size_t>(n - 2 - 7));
    return store_text(ME_INSERT_TEXT, text, event, true) != nullptr ? 1 : 0;
  }

  if (n >= 8 && starts(p, n, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E})) {
    set_event(event, ME_RESET, 0, XG_SYSTEM_MODE);
    return 1;
  }

  if (n >= 5 && p[0] >= 0x7E) {
    const int device = p[1];
    if (p[2] == 4 && p[3] == 1 && n >= 6) {
      // Low seven bits come first. The factor 4 and the added 3 stretch 14 bits to 16: 16383
      // becomes 65535, and 00 40 becomes 8192 * 4 + 3 = 32771.
      const int value = (((p[5] & 0x7F) << 7) + (p[4] & 0x7F)) * 4 + 3;
      // Device 0x7F addresses every device and sets the master volume; another number is taken as
      // a channel of the current port.
      if (device == 0x7F) {
        set_event(event, ME_MASTER_VOLUME, 0, value & 0xFF, value >> 8);
      } else {
        set_event(event, ME_MAINVOLUME, device + 16 * reader_state().midi_port, value >> 8);
      }
      return 1;
    }
    if (p[2] == 9) {
      if (p[3] != 0) {
        message(MSG_INFO, LEVEL_DEBUG, "SysEx: GM System Enable");
        set_event(event, ME_RESET, 0, GM_SYSTEM_MODE);
      } else {
        message(MSG_INFO, LEVEL_DEBUG, "SysEx: GM System Disable");
        set_event(event, ME_RESET, 0, DEFAULT_SYSTEM_MODE);
      }
      return 1;
    }
  }
  return 0;
}

}  // namespace ondalyre
