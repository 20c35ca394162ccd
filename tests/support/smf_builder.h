#pragma once
// Builds Standard MIDI Files in memory for tests: tracks of channel messages
// (with or without running status), meta and system exclusive events, and
// deliberately wrong header and chunk lengths. Each event method takes the
// delta time first. A track gets its End of Track event when built unless it
// has one or `auto_end` was cleared.
//
//   SmfBuilder smf(1, 480);
//   smf.track().tempo(0, 500000).note_on(0, 0, 60, 100).note_off(480, 0, 60);
//   std::vector<uint8_t> bytes = smf.build();

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vlq.h"

namespace ondalyre::test {

using Bytes = std::vector<uint8_t>;

// append_vlq (core/vlq.h) writes the variable-length quantities.
void append_be32(Bytes& out, uint32_t value);
void append_be16(Bytes& out, uint16_t value);

// A Roland GS data set F0 41 10 42 12 addr[3] data... checksum F7, as the
// bytes of an SMF F0 event body after F0 (what SmfTrack::sysex takes).
Bytes gs_data_set(uint32_t address, const Bytes& data);

class SmfTrack {
 public:
  // Running status: when on (default), a status equal to the previous channel
  // status is left out.
  SmfTrack& running_status(bool on);

  SmfTrack& note_off(uint32_t delta, int channel, int note, int velocity = 0);
  SmfTrack& note_on(uint32_t delta, int channel, int note, int velocity);
  SmfTrack& key_pressure(uint32_t delta, int channel, int note, int pressure);
  SmfTrack& control(uint32_t delta, int channel, int controller, int value);
  SmfTrack& program(uint32_t delta, int channel, int program);
  SmfTrack& channel_pressure(uint32_t delta, int channel, int pressure);
  SmfTrack& pitch_wheel(uint32_t delta, int channel, int value14);
  // Any channel or system common message: status then data bytes.
  SmfTrack& message(uint32_t delta, uint8_t status, const Bytes& data);

  // FF type len data.
  SmfTrack& meta(uint32_t delta, uint8_t type, std::string_view data);
  SmfTrack& meta(uint32_t delta, uint8_t type, const Bytes& data);
  // FF type with a length that differs from the data's size.
  SmfTrack& meta_with_length(uint32_t delta, uint8_t type, uint32_t length, const Bytes& data);
  SmfTrack& text(uint32_t delta, uint8_t type, std::string_view text) {
    return meta(delta, type, text);
  }
  SmfTrack& tempo(uint32_t delta, uint32_t microseconds_per_quarter);
  SmfTrack& port(uint32_t delta, int port);
  SmfTrack& end_of_track(uint32_t delta = 0);

  // F0 len body; `body` is what follows F0 (normally ending in F7).
  SmfTrack& sysex(uint32_t delta, const Bytes& body);
  // F0 with a length that differs from the body's size.
  SmfTrack& sysex_with_length(uint32_t delta, uint32_t length, const Bytes& body);
  // F7 len body (escape / continuation).
  SmfTrack& sysex_escape(uint32_t delta, const Bytes& body);

  // Bytes put in as they are (a delta time is not added).
  SmfTrack& raw(const Bytes& bytes);
  SmfTrack& delta(uint32_t ticks);

  // Chunk id (default "MTrk") and a length to write instead of the real one.
  std::string chunk_id = "MTrk";
  std::optional<uint32_t> length_override;
  bool auto_end = true;

  const Bytes& data() const { return data_; }
  bool ended() const { return ended_; }

 private:
  SmfTrack& channel_message(uint32_t delta, uint8_t status, std::initializer_list<int> data);
  void clear_running_status() { last_status_ = 0; }

  Bytes data_;
  bool running_status_ = true;
  uint8_t last_status_ = 0;
  bool ended_ = false;
};

class SmfBuilder {
 public:
  // `division` is the raw 16-bit header field (SMPTE values have bit 15 set).
  SmfBuilder(int format, uint16_t division);

  // A new track at the end; the reference stays valid for the builder's life.
  SmfTrack& track();
  SmfTrack& track(size_t index) { return tracks_.at(index); }
  size_t track_count() const { return tracks_.size(); }

  // Header overrides for bad files: a larger header (padded with zero bytes
  // after the six standard ones), another track count field.
  std::optional<uint32_t> header_length;
  std::optional<uint16_t> track_count_field;
  // Bytes before "MThd" (a MacBinary header, say).
  Bytes prefix;

  Bytes build() const;
  // Writes build() to a file; true on success.
  bool write(const std::string& path) const;

 private:
  int format_;
  uint16_t division_;
  std::deque<SmfTrack> tracks_;  // deque: references stay valid
};

}  // namespace ondalyre::test
