// Standard MIDI File builder for tests.

#include "support/smf_builder.h"

#include <fstream>

namespace ondalyre::test {

void append_be32(Bytes& out, uint32_t value) {
  // The shift counter is signed so that the loop can end by going below zero. The highest byte
  // goes first: 480 becomes 00 00 01 E0.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void append_be16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Only the low 24 bits of the address are used, as three bytes. F0 is left out of the result
// because sysex() writes it. The checksum sum covers the address and data bytes, not the four
// leading ones.
Bytes gs_data_set(uint32_t address, const Bytes& data) {
  Bytes body = {0x41, 0x10, 0x42, 0x12};
  uint8_t addr[3] = {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                     static_cast<uint8_t>(address)};
  int sum = 0;
  for (uint8_t b : addr) {
    body.push_back(b);
    sum += b;
  }
  for (uint8_t b : data) {
    body.push_back(b);
    sum += b;
  }
  // Brings address, data and checksum to a multiple of 128. For address 40 00 7F and data 00 the
  // sum is 191, its low seven bits are 63, and the checksum is 65 (0x41). The outer mask turns 128
  // into 0 when the sum is already a multiple.
  body.push_back(static_cast<uint8_t>((128 - (sum & 0x7F)) & 0x7F));
  body.push_back(0xF7);
  return body;
}

SmfTrack& SmfTrack::running_status(bool on) {
  running_status_ = on;
  // Forgetting the last status makes the first channel message after switching back on write its
  // status byte again.
  if (!on) last_status_ = 0;
  return *this;
}

SmfTrack& SmfTrack::delta(uint32_t ticks) {
  append_vlq(data_, ticks);
  return *this;
}

SmfTrack& SmfTrack::raw(const Bytes& bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Data values are cut to seven bits, so 128 is written as 0 and can't be read as a status byte.
SmfTrack& SmfTrack::channel_message(uint32_t delta_ticks, uint8_t status,
                                    std::initializer_list<int> bytes) {
  delta(delta_ticks);
  // With running status on, a second note_on for the same channel adds just its delta time, note
  // and velocity.
  if (!running_status_ || status != last_status_) data_.push_back(status);
  if (running_status_ && status < 0xF0) last_status_ = status;
  for (int b : bytes) data_.push_back(static_cast<uint8_t>(b & 0x7F));
  return *this;
}

SmfTrack& SmfTrack::note_off(uint32_t d, int ch, int note, int velocity) {
  return channel_message(d, static_cast<uint8_t>(0x80 | (ch & 15)), {note, velocity});
}
SmfTrack& SmfTrack::note_on(uint32_t d, int ch, int note, int velocity) {
  return channel_message(d, static_cast<uint8_t>(0x90 | (ch & 15)), {note, velocity});
}
SmfTrack& SmfTrack::key_pressure(uint32_t d, int ch, int note, int pressure) {
  return channel_message(d, static_cast<uint8_t>(0xA0 | (ch & 15)), {note, pressure});
}
SmfTrack& SmfTrack::control(uint32_t d, int ch, int controller, int value) {
  return channel_message(d, static_cast<uint8_t>(0xB0 | (ch & 15)), {controller, value});
}
SmfTrack& SmfTrack::program(uint32_t d, int ch, int program) {
  return channel_message(d, static_cast<uint8_t>(0xC0 | (ch & 15)), {program});
}
SmfTrack& SmfTrack::channel_pressure(uint32_t d, int ch, int pressure) {
  return channel_message(d, static_cast<uint8_t>(0xD0 | (ch & 15)), {pressure});
}
SmfTrack& SmfTrack::pitch_wheel(uint32_t d, int ch, int value14) {
  // The low seven bits go first: the centre value 8192 is written as 00 40.
  return channel_message(d, static_cast<uint8_t>(0xE0 | (ch & 15)), {value14 & 0x7F, value14 >> 7});
}

// Unlike channel_message, this puts the data bytes in unmasked, so a test can write values above
// 0x7F.
SmfTrack& SmfTrack::message(uint32_t d, uint8_t status, const Bytes& bytes) {
  delta(d);
  if (!running_status_ || status != last_status_ || status >= 0xF0) data_.push_back(status);
  if (running_status_ && status < 0xF0) last_status_ = status;
  raw(bytes);
  return *this;
}

// The length is written as given and never compared with the bytes, which lets a test declare more
// or less than follows. The other meta helpers end up here with the true size.
SmfTrack& SmfTrack::meta_with_length(uint32_t d, uint8_t type, uint32_t length,
                                     const Bytes& bytes) {
  delta(d);
  data_.push_back(0xFF);
  data_.push_back(type);
  append_vlq(data_, length);
  raw(bytes);
  // Noted here so that every meta helper is covered; build() then adds no second End of Track.
  // Bytes put in through raw() do not set it.
  if (type == 0x2F) ended_ = true;
  return *this;
}

SmfTrack& SmfTrack::meta(uint32_t d, uint8_t type, const Bytes& bytes) {
  return meta_with_length(d, type, static_cast<uint32_t>(bytes.size()), bytes);
}

SmfTrack& SmfTrack::meta(uint32_t d, uint8_t type, std::string_view text) {
  return meta(d, type, Bytes(text.begin(), text.end()));
}

SmfTrack& SmfTrack::tempo(uint32_t d, uint32_t us) {
  // Three bytes, highest first: 500000 is written as 07 A1 20. Bits above the 24th are dropped.
  return meta(d, 0x51,
              Bytes{static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                    static_cast<uint8_t>(us)});
}

SmfTrack& SmfTrack::port(uint32_t d, int port) {
  return meta(d, 0x21, Bytes{static_cast<uint8_t>(port)});
}

SmfTrack& SmfTrack::end_of_track(uint32_t d) { return meta(d, 0x2F, Bytes{}); }

SmfTrack& SmfTrack::sysex_with_length(uint32_t d, uint32_t length, const Bytes& body) {
  delta(d);
  data_.push_back(0xF0);
  append_vlq(data_, length);
  raw(body);
  return *this;
}

SmfTrack& SmfTrack::sysex(uint32_t d, const Bytes& body) {
  return sysex_with_length(d, static_cast<uint32_t>(body.size()), body);
}

SmfTrack& SmfTrack::sysex_escape(uint32_t d, const Bytes& body) {
  delta(d);
  data_.push_back(0xF7);
  append_vlq(data_, static_cast<uint32_t>(body.size()));
  raw(body);
  return *this;
}

SmfBuilder::SmfBuilder(int format, uint16_t division) : format_(format), division_(division) {}

SmfTrack& SmfBuilder::track() { return tracks_.emplace_back(); }

Bytes SmfBuilder::build() const {
  Bytes out = prefix;
  for (char c : std::string_view("MThd")) out.push_back(static_cast<uint8_t>(c));
  // A value below 6 changes the length field alone, since the six standard bytes are written
  // anyway and the padding loop doesn't run. A value of 10 adds four zero bytes.
  uint32_t hlen = header_length.value_or(6);
  append_be32(out, hlen);
  append_be16(out, static_cast<uint16_t>(format_));
  append_be16(out, track_count_field.value_or(static_cast<uint16_t>(tracks_.size())));
  append_be16(out, division_);
  for (uint32_t i = 6; i < hlen; ++i) out.push_back(0);
  for (const SmfTrack& t : tracks_) {
    // The end event goes into a copy, so building leaves the track unchanged and a second build()
    // gives the same bytes.
    Bytes body = t.data();
    if (t.auto_end && !t.ended()) {
      body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    }
    for (char c : t.chunk_id) out.push_back(static_cast<uint8_t>(c));
    // The size is taken after the end event was added, so an empty track with auto_end has length
    // 4. An override changes the field but not the bytes that follow.
    append_be32(out, t.length_override.value_or(static_cast<uint32_t>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool SmfBuilder::write(const std::string& path) const {
  Bytes bytes = build();
  // Binary mode keeps 0x0A bytes from being expanded to line ends on Windows.
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace ondalyre::test
