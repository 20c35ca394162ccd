// RCP-family song builder for tests.

#include "support/rcp_builder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/byte_order.h"

namespace ondalyre::test {

namespace {

// Assembles RCP, R36, G18 and G36 song files byte by byte. The track methods append encoded events
// to a byte list, most of them through event() or carrier(), which pick the layout by kind. A
// track's build() puts a header in front of that list, with the size worked out from it.
// RcpBuilder's build() then joins the file header, the described tracks and the filler tracks in
// that order. A flag kept up to date by each append tells whether the last event was End of Track.
constexpr const char* kOldMagic = "RCM-PC98V2.0(C)COME ON MUSIC";
constexpr const char* kNewMagic = "COME ON MUSIC RECOMPOSER RCP3.0";

// Pads short text with blanks and cuts long text at `size`. `out` must already reach at + size,
// since bytes are overwritten, not appended.
void put_text(Bytes& out, size_t at, std::string_view text, size_t size) {
  for (size_t i = 0; i < size; ++i) out[at + i] = i < text.size() ? text[i] : ' ';
}

}  // namespace

RcpTrackBuilder& RcpTrackBuilder::event(int command, int step, int gate, int b) {
  const auto byte = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  if (rcp_new_layout(kind_)) {
    // The newer layout puts b right after the command, ahead of step and gate; the older one keeps
    // it last.
    uint8_t e[6] = {byte(command), byte(b)};
    store_le16(e + 2, static_cast<uint32_t>(step));
    store_le16(e + 4, static_cast<uint32_t>(gate));
    events_.insert(events_.end(), std::begin(e), std::end(e));
  } else {
    events_.insert(events_.end(), {byte(command), byte(step), byte(gate), byte(b)});
  }
  // Assigned on each event, not just set, so an event added after End of Track makes build()
  // append a new one.
  ended_ = command == 0xFE;
  return *this;
}

RcpTrackBuilder& RcpTrackBuilder::note(int key, int step, int gate, int velocity) {
  return event(key, step, gate, velocity);
}

// The controller number travels in the gate position and its value in b.
RcpTrackBuilder& RcpTrackBuilder::control(int controller, int value, int step) {
  return event(0xEB, step, controller, value);
}

RcpTrackBuilder& RcpTrackBuilder::program(int program, int step) {
  return event(0xEC, step, program, 0);
}

RcpTrackBuilder& RcpTrackBuilder::tempo(int percent64, int step, int graduation) {
  return event(0xE7, step, percent64, graduation);
}

RcpTrackBuilder& RcpTrackBuilder::channel_change(int a) { return event(0xE6, 0, a, 0); }

// Indexes 0 to 7 give commands 90 to 97; an index of 8 would give 98, the command
// channel_exclusive() uses.
RcpTrackBuilder& RcpTrackBuilder::user_exclusive(int index, int a, int b, int step) {
  return event(0x90 + index, step, a, b);
}

// `part` must hold a full event's payload, which piece() ensures: 5 bytes in the newer layout, 2
// in the older, where the step byte is written as 0.
void RcpTrackBuilder::carrier(uint8_t command, const Bytes& part) {
  if (rcp_new_layout(kind_)) {
    events_.push_back(command);
    events_.insert(events_.end(), part.begin(), part.end());
  } else {
    events_.insert(events_.end(), {command, 0x00, part[0], part[1]});
  }
  ended_ = false;
}

Bytes RcpTrackBuilder::piece(const Bytes& data, size_t at, uint8_t pad) const {
  const size_t per_event = rcp_new_layout(kind_) ? 5 : 2;
  Bytes part(per_event, pad);
  // Whatever lies past the end of `data` keeps the pad value, so the last event of a series is
  // full length too.
  for (size_t i = 0; i < per_event && at + i < data.size(); ++i) part[i] = data[at + i];
  return part;
}

RcpTrackBuilder& RcpTrackBuilder::channel_exclusive(const Bytes& data, int a, int b, int step) {
  event(0x98, step, a, b);
  const size_t per_event = rcp_new_layout(kind_) ? 5 : 2;
  // Three data bytes in the older layout give two events, F7 00 d0 d1 and F7 00 d2 F7. Empty data
  // gives no carrier at all, just the 98 event.
  for (size_t at = 0; at < data.size(); at += per_event) carrier(0xF7, piece(data, at, 0xF7));
  return *this;
}

RcpTrackBuilder& RcpTrackBuilder::comment(std::string_view text) {
  const Bytes data(text.begin(), text.end());
  const size_t per_event = rcp_new_layout(kind_) ? 5 : 2;
  // The first piece is written outside the loop because it takes F6 and the rest F7; an empty text
  // still gives one F6 event of blanks. In the older layout "HELLO" becomes "HE", "LL" and "O ".
  carrier(0xF6, piece(data, 0, ' '));
  for (size_t at = per_event; at < data.size(); at += per_event)
    carrier(0xF7, piece(data, at, ' '));
  return *this;
}

RcpTrackBuilder& RcpTrackBuilder::loop_start() { return event(0xF9, 0, 0, 0); }

// The repeat count takes the step position, so the older layout keeps just its low 8 bits.
RcpTrackBuilder& RcpTrackBuilder::loop_end(int count) { return event(0xF8, count, 0, 0); }

RcpTrackBuilder& RcpTrackBuilder::same_measure(size_t target) {
  const int t = static_cast<int>(target);
  switch (kind_) {
    case RcpKind::Rcp:
    case RcpKind::R36:
      // The offset is split over two bytes: 300 (0x12C) gives a = 0x2C and b = 0x01.
      return event(0xFC, 0, t & 0xFF, t >> 8);
    case RcpKind::G18:
      return event(0xFC, 0, t, 0);
    case RcpKind::G36:
      // G36 stores an event index instead of an offset. The first event, at offset 46, gives (46 +
      // 242) / 6 = 48, and the next, at 52, gives 49. Offsets between events have no index.
      if ((t + 242) % 6 != 0) std::abort();  // not an event of the track
      return event(0xFC, 0, (t + 242) / 6, 0);
  }
  return *this;
}

RcpTrackBuilder& RcpTrackBuilder::measure_end() { return event(0xFD, 0, 0, 0); }

RcpTrackBuilder& RcpTrackBuilder::end_of_track() { return event(0xFE, 0, 0, 0); }

RcpTrackBuilder& RcpTrackBuilder::raw(const Bytes& bytes) {
  events_.insert(events_.end(), bytes.begin(), bytes.end());
  // The bytes are not inspected, so even raw data that ends in an End of Track gets another one
  // from build() unless auto_end is off.
  ended_ = false;
  return *this;
}

Bytes RcpTrackBuilder::build() const {
  // The End of Track goes into a copy, so build() can be called repeatedly, and events can still
  // be added afterwards, without stray end events in the list.
  RcpTrackBuilder copy = *this;
  if (auto_end && !ended_) copy.end_of_track();
  // The size counts the header as well: an older-layout track with one note and its End of Track
  // is 44 + 4 + 4 = 52 bytes.
  const size_t size = header_size() + copy.events_.size();
  const uint32_t field = size_override.value_or(static_cast<uint32_t>(size));
  Bytes out(header_size(), 0);
  size_t at = 0;
  if (rcp_new_layout(kind_)) {
    store_le32(out.data(), field);
    at = 4;
  } else {
    store_le16(out.data(), field);
    at = 2;
  }
  out[at++] = static_cast<uint8_t>(number);
  out[at++] = 0;
  out[at++] = static_cast<uint8_t>(channel);
  out[at++] = static_cast<uint8_t>(key_offset);
  out[at++] = static_cast<uint8_t>(time_offset);
  out[at++] = static_cast<uint8_t>(skip);
  put_text(out, at, name, 36);
  out.insert(out.end(), copy.events_.begin(), copy.events_.end());
  return out;
}

RcpBuilder::RcpBuilder(RcpKind kind)
    : track_count(kind == RcpKind::R36 || kind == RcpKind::G36 ? 36 : 18), kind_(kind) {}

RcpTrackBuilder& RcpBuilder::track() {
  tracks_.emplace_back(kind_);
  // Taken after the insertion, so the first track is number 1.
  tracks_.back().number = static_cast<int>(tracks_.size());
  return tracks_.back();
}

const char* RcpBuilder::suffix() const {
  switch (kind_) {
    case RcpKind::Rcp:
      return ".rcp";
    case RcpKind::R36:
      return ".r36";
    case RcpKind::G18:
      return ".g18";
    case RcpKind::G36:
      return ".g36";
  }
  return ".rcp";
}

Bytes RcpBuilder::header() const {
  const bool fresh = rcp_new_layout(kind_);
  // Both sizes end exactly after the eight 48-byte template slots: 2840 + 384 = 3224 and 1030 +
  // 384 = 1414.
  Bytes out(fresh ? 3224 : 1414, 0);
  const std::string_view magic = fresh ? kNewMagic : kOldMagic;
  put_text(out, 0, magic, 32);
  put_text(out, 32, title, fresh ? 128 : 64);
  const size_t memo_at = fresh ? 160 : 96;
  const size_t memo_lines = fresh ? 360 / 28 : 12;
  for (size_t line = 0; line < memo_lines; ++line) {
    put_text(out, memo_at + line * 28, line < memo.size() ? memo[line] : "", 28);
  }
  // Twelve lines of 28 bytes fill 336 of the 360 memo bytes; the remaining 24 are blanked too, up
  // to offset 520, where the track count goes.
  if (fresh) put_text(out, memo_at + memo_lines * 28, "", 360 - memo_lines * 28);
  const auto byte = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  if (fresh) {
    out[520] = byte(track_count);
    store_le16(out.data() + 522, static_cast<uint32_t>(divisions));
    out[524] = byte(tempo);
    out[529] = byte(play_bias);
  } else {
    // The older layout keeps the two bytes of the divisions apart: 480 (0x1E0) puts 0xE0 at 448
    // and 0x01 at 487.
    out[448] = byte(divisions);
    out[449] = byte(tempo);
    out[453] = byte(play_bias);
    out[486] = byte(track_count);
    out[487] = byte(divisions >> 8);
  }
  const size_t templates_at = fresh ? 2840 : 1030;
  for (size_t i = 0; i < templates.size(); ++i) {
    // The first 24 bytes of each slot stay zero; the template data takes the second 24.
    const size_t at = templates_at + i * 48 + 24;
    for (size_t j = 0; j < 24; ++j) out[at + j] = j < templates[i].size() ? templates[i][j] : 0xF7;
  }
  return out;
}

Bytes RcpBuilder::build() const {
  Bytes out = header();
  for (const RcpTrackBuilder& t : tracks_) {
    const Bytes bytes = t.build();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // Just 36 counts as 36; another value put in track_count changes the header byte while the file
  // is still filled up to 18 tracks.
  const size_t declared = track_count == 36 ? 36 : 18;
  for (size_t i = tracks_.size(); fill_tracks && i < declared; ++i) {
    RcpTrackBuilder filler(kind_);
    filler.number = static_cast<int>(i + 1);
    filler.channel = 255;
    const Bytes bytes = filler.build();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

bool RcpBuilder::write(const std::string& path) const {
  const Bytes bytes = build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace ondalyre::test
