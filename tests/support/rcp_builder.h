#pragma once
// Builds RCP-family song files in memory for tests, in both layouts: RCP and
// R36 files (older layout, 4-byte events {command, step, a, b}) and G18 and
// G36 files (newer layout, 6-byte events {command, b, step, gate} with 16-bit
// step and gate). Each event method takes its step (the ticks it lasts) where
// the command has one. Tracks not described are written as tracks with
// channel 255 (not played), so that the file holds the declared number.
//
//   RcpBuilder rcp(RcpKind::Rcp);
//   rcp.track().note(60, 48, 24, 100).loop_start().note(62, 12, 12, 90).loop_end(3);
//   Bytes bytes = rcp.build();

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondalyre::test {

using Bytes = std::vector<uint8_t>;

enum class RcpKind { Rcp, R36, G18, G36 };

inline bool rcp_new_layout(RcpKind kind) { return kind == RcpKind::G18 || kind == RcpKind::G36; }

class RcpTrackBuilder {
 public:
  explicit RcpTrackBuilder(RcpKind kind) : kind_(kind) {}

  // Header fields, written as raw bytes.
  int number = 0;
  int channel = 0;      // 255 = not played
  int key_offset = 0;   // the raw byte (values above 64 count as value - 128)
  int time_offset = 0;  // written as a signed byte
  int skip = 0;
  std::string name;
  // A size field to write instead of the real size.
  std::optional<uint32_t> size_override;
  // An End of Track is appended when built unless the track ends with one.
  bool auto_end = true;

  // Any command. `gate` is a in the older layout and the 16-bit gate field in
  // the newer one (whose low byte is a).
  RcpTrackBuilder& event(int command, int step, int gate, int b);
  RcpTrackBuilder& note(int key, int step, int gate, int velocity);
  RcpTrackBuilder& control(int controller, int value, int step = 0);
  RcpTrackBuilder& program(int program, int step = 0);
  // `percent64` is the tempo in 64ths of the header tempo.
  RcpTrackBuilder& tempo(int percent64, int step = 0, int graduation = 0);
  RcpTrackBuilder& channel_change(int a);
  RcpTrackBuilder& user_exclusive(int index, int a, int b, int step = 0);
  // 98 with its a and b, then 2ndEvents that carry `data` (padded with F7).
  RcpTrackBuilder& channel_exclusive(const Bytes& data, int a, int b, int step = 0);
  // F6 and 2ndEvents that carry the text (padded with blanks).
  RcpTrackBuilder& comment(std::string_view text);
  RcpTrackBuilder& loop_start();
  RcpTrackBuilder& loop_end(int count);
  // A reference to the measure at `target`, an offset in the track (see
  // offset()), written the way the kind points to it.
  RcpTrackBuilder& same_measure(size_t target);
  RcpTrackBuilder& measure_end();
  RcpTrackBuilder& end_of_track();
  // Bytes put in as they are.
  RcpTrackBuilder& raw(const Bytes& bytes);

  // The offset in the track (from its size field on) of the next event.
  size_t offset() const { return header_size() + events_.size(); }
  size_t header_size() const { return rcp_new_layout(kind_) ? 46 : 44; }
  size_t event_size() const { return rcp_new_layout(kind_) ? 6 : 4; }

  Bytes build() const;

 private:
  // An event whose bytes after the command carry data (F6, F7).
  void carrier(uint8_t command, const Bytes& part);
  // The part of `data` from `at` that one such event carries, padded.
  Bytes piece(const Bytes& data, size_t at, uint8_t pad) const;

  RcpKind kind_;
  Bytes events_;
  bool ended_ = false;
};

class RcpBuilder {
 public:
  explicit RcpBuilder(RcpKind kind);

  std::string title;
  std::vector<std::string> memo;  // lines of 28 bytes
  int divisions = 48;
  int tempo = 120;
  int play_bias = 0;
  int track_count;  // the header byte; 18 or 36 by kind
  // The user exclusive templates (up to 24 bytes each; the rest is F7).
  std::array<Bytes, 8> templates;
  // Tracks beyond the described ones are added up to the track count.
  bool fill_tracks = true;

  // A new track; the reference stays valid for the builder's life.
  RcpTrackBuilder& track();
  RcpTrackBuilder& track(size_t index) { return tracks_.at(index); }

  // The header alone, and the whole file.
  Bytes header() const;
  Bytes build() const;
  bool write(const std::string& path) const;

  // The file name suffix of the kind (".rcp", ".r36", ".g18", ".g36").
  const char* suffix() const;

 private:
  RcpKind kind_;
  std::deque<RcpTrackBuilder> tracks_;
};

}  // namespace ondalyre::test
