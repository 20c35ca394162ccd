// Standard MIDI File reader: header, tracks, meta events and texts.

#include "readers/smf_reader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/settings.h"
#include "core/text_code.h"
#include "core/vlq.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "readers/text_folding.h"
#include "streams/file_open.h"

namespace ondalyre {

namespace {

// Turns the bytes after the file's first four into timed events of the working list, one track at
// a time. read_smf checks the header, records its facts in the current SongInfo and runs a
// TrackReader per track until one fails or the event limit is reached. TrackReader::read takes a
// delta time, then passes meta events to read_meta and channel or system messages to
// channel_message; each must leave the stream at the next delta time. The port, karaoke state and
// event limit live in reader_state(), outside the track objects, while running status belongs to
// one track.
constexpr size_t kShownTextMax = 8191;  // label and text together

const char* const kTextLabels[8] = {
    "Text event: ", "Text: ",  "Copyright: ", "Track name: ",
    "Instrument: ", "Lyric: ", "Marker: ",    "Cue point: ",
};

// Tells a read error from a plain end of data by errno, so callers set errno to 0 just before the
// read; a stale value would be reported as the cause.
void report_short_file() {
  if (errno != 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: read_midi_event: %s", current_song_name(),
            std::strerror(errno));
  } else {
    message(MSG_ERROR, LEVEL_NORMAL, "Warning: %s: Too shorten midi file.", current_song_name());
  }
}

void report_too_short() {
  message(MSG_ERROR, LEVEL_NORMAL, "Warning: %s: Too shorten midi file.", current_song_name());
}

int get_byte(OpenedFile& file) { return stream_getc(file.stream.get()); }

// Reads up to `length` bytes; true when all of them came. Grows the buffer
// only as the data really arrives, so a bogus length costs no memory.
bool read_bytes(OpenedFile& file, uint32_t length, std::vector<uint8_t>* out) {
  // A length of 100000 is read as 65536 and then 34464 bytes. When the data ends early the vector
  // is cut back to the bytes that came, so its size never counts bytes that were not read.
  out->clear();
  constexpr uint32_t kChunk = 65536;
  while (out->size() < length) {
    const uint32_t want = std::min<uint32_t>(kChunk, length - static_cast<uint32_t>(out->size()));
    const size_t at = out->size();
    out->resize(at + want);
    const long got = file_read(out->data() + at, 1, want, &file);
    if (got < static_cast<long>(want)) {
      out->resize(at + static_cast<size_t>(got > 0 ? got : 0));
      return false;
    }
  }
  return true;
}

std::string convert_for_display(const std::vector<uint8_t>& bytes) {
  std::string raw(bytes.begin(), bytes.end());
  raw.resize(std::strlen(raw.c_str()));  // a NUL byte ends the text
  std::vector<char> out(raw.size() * 2 + 8);
  convert_text(raw.data(), out.data(), out.size(), nullptr, nullptr);
  return std::string(out.data());
}

// The size test comes first, so memcmp never reads past a text shorter than the prefix.
bool starts_with(const std::vector<uint8_t>& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

class TrackReader {
 public:
  TrackReader(OpenedFile& file, int format, int track)
      : file_(file), format_(format), track_(track) {}

  // true: the track ended with End of Track (or the event limit); false: it failed.
  bool read(bool merge);

 private:
  // Decides which track may give the sequence title, the first text and the markers. It is false
  // for each track of a format 2 file, even track 0.
  bool first_track() const { return format_ == 0 || (format_ == 1 && track_ == 0); }
  // 0 track failed, 1 go on, 2 End of Track.
  int read_meta();
  // A meta event body of exactly `size` bytes; one of another length is
  // skipped.
  enum class Body { READ, OTHER_SIZE, SHORT };
  Body read_body(uint32_t length, uint32_t size, uint8_t* out);
  // The fixed-size meta events; the same results as read_meta.
  int read_sequence_number(uint32_t length);
  int read_channel_prefix(uint32_t length);
  int read_port_number(uint32_t length);
  int read_tempo(uint32_t length);
  void show_other_meta(int type, uint32_t length);
  bool read_text(int type, uint32_t length);
  bool show_text(int type, uint32_t length);
  void note_karaoke_mark(int type);
  bool channel_message(int status_or_data);
  void system_message(int low);
  void add(uint8_t type, int channel, int a, int b = 0);

  OpenedFile& file_;
  int format_;
  int track_;
  // Absolute time in ticks. It is wider than the 32-bit event time so that adding a delta cannot
  // overflow before read clamps the sum.
  int64_t tick_ = 0;
  // Running status: bits 4 to 6 of the last status byte, so 0 is note off, 1 note on and 7 a
  // system message. Meta and system exclusive events do not touch it.
  int kind_ = 0;
  int low_ = 0;
  // Low four bits of the last status byte plus 16 times the port in force when that byte came. A
  // port change therefore takes effect at the next status byte, not for running status.
  int channel_ = 0;
  // Body of the text or system exclusive event being read. Each read_bytes call replaces it, so
  // nothing may rely on it past the current event.
  std::vector<uint8_t> buffer_;
};

void TrackReader::add(uint8_t type, int channel, int a, int b) {
  add_channel_event(static_cast<int32_t>(tick_), channel, type, a, b);
}

bool TrackReader::read(bool merge) {
  uint8_t header[8];
  if (file_read(header, 1, 8, &file_) != 8) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Can't read track header.", current_song_name());
    return false;
  }
  if (std::memcmp(header, "MTrk", 4) != 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Corrupt MIDI file.", current_song_name());
    return false;
  }
  // The chunk length is not trusted: events are read up to End of Track.
  tick_ = rewind_for_track(track_, merge);
  // A track that opens with a data byte instead of a status byte is read as note offs on channel
  // 0, since no status carries over from the track before.
  kind_ = 0;
  low_ = 0;
  channel_ = 0;
  ReaderState& st = reader_state();
  while (!st.limit_reached) {
    errno = 0;
    const int32_t delta = read_vlq(file_);
    // Both negative results of read_vlq end the track here; the message has already been given
    // there.
    if (delta < 0) return false;
    tick_ += delta;
    // Events store 32-bit times, so later ones pile up at the largest tick instead of wrapping to
    // a negative time.
    if (tick_ > INT32_MAX) tick_ = INT32_MAX;
    errno = 0;
    const int c = get_byte(file_);
    if (c < 0) {
      report_short_file();
      return false;
    }
    if (c == 0xF0 || c == 0xF7) {
      const int32_t length = read_vlq(file_);
      if (length < 0) return false;
      if (length == 0) continue;
      // An F7 packet is passed over whole by its length; its bytes reach neither parse_sysex nor
      // the running status.
      if (c == 0xF7) {
        skip(&file_, length);
        continue;
      }
      if (!read_bytes(file_, static_cast<uint32_t>(length), &buffer_)) {
        report_too_short();
        return false;
      }
      MidiEvent e;
      // The whole body is consumed before parsing, so a message that yields no event still leaves
      // the stream at the next delta time. The time is set afterwards because parse_sysex is given
      // no tick.
      if (parse_sysex(buffer_.data(), length, &e)) {
        e.time = static_cast<int32_t>(tick_);
        add_event(e);
      }
    } else if (c == 0xFF) {
      int result = read_meta();
      if (result == 0) return false;
      if (result == 2) return true;
    } else if (!channel_message(c)) {
      return false;
    }
  }
  return true;
}

// Consumes the body whichever way it goes: a wrong length is skipped whole and reported as
// OTHER_SIZE, which callers treat as success. Only SHORT makes them fail the track, and `out` is
// filled only for READ.
TrackReader::Body TrackReader::read_body(uint32_t length, uint32_t size, uint8_t* out) {
  if (length != size) {
    skip(&file_, static_cast<long>(length));
    return Body::OTHER_SIZE;
  }
  if (file_read(out, 1, static_cast<long>(size), &file_) != static_cast<long>(size)) {
    report_too_short();
    return Body::SHORT;
  }
  return Body::READ;
}

int TrackReader::read_sequence_number(uint32_t length) {
  uint8_t b[2];
  if (length != 2)
    message(MSG_INFO, LEVEL_DEBUG, "(Sequence Number len=%d)", static_cast<int>(length));
  const Body body = read_body(length, 2, b);
  if (body == Body::READ) message(MSG_INFO, LEVEL_DEBUG, "(Sequence Number %02x %02x)", b[0], b[1]);
  return body == Body::SHORT ? 0 : 1;
}

int TrackReader::read_channel_prefix(uint32_t length) {
  uint8_t b;
  const Body body = read_body(length, 1, &b);
  if (body == Body::READ) message(MSG_INFO, LEVEL_DEBUG, "(MIDI channel prefix %d)", b);
  return body == Body::SHORT ? 0 : 1;
}

int TrackReader::read_port_number(uint32_t length) {
  uint8_t b;
  const Body body = read_body(length, 1, &b);
  if (body == Body::READ) {
    // channel_message adds 16 times this to the channel, so port 1 turns channel 3 into 19. The
    // remainder keeps channels within 0..255: a port byte of 17 counts as port 1.
    reader_state().midi_port = b % 16;
    message(MSG_INFO, LEVEL_DEBUG, "(MIDI port number %d)", b);
  }
  return body == Body::SHORT ? 0 : 1;
}

// Three bytes, high first. A longer event keeps its extra bytes out of the
// event stream; a shorter one holds no tempo and only its own bytes are
// skipped, so the event after it stays intact.
int TrackReader::read_tempo(uint32_t length) {
  uint8_t b[3];
  if (length < 3) {
    message(MSG_INFO, LEVEL_DEBUG, "(Tempo meta event of %d bytes ignored)",
            static_cast<int>(length));
    skip(&file_, static_cast<long>(length));
    return 1;
  }
  if (file_read(b, 1, 3, &file_) != 3) {
    report_too_short();
    return 0;
  }
  if (length > 3) skip(&file_, static_cast<long>(length - 3));
  // Microseconds per quarter note: the bytes 07 A1 20 give 458752 + 41216 + 32 = 500000, which is
  // 120 beats per minute.
  add_tempo_event(static_cast<int32_t>(tick_), b[0] << 16 | b[1] << 8 | b[2]);
  return 1;
}

void TrackReader::show_other_meta(int type, uint32_t length) {
  switch (type) {
    case 0x54:
      message(MSG_INFO, LEVEL_DEBUG, "(SMPTE Offset meta event)");
      break;
    case 0x58:
      message(MSG_INFO, LEVEL_DEBUG, "(Time Signature meta event)");
      break;
    case 0x59:
      message(MSG_INFO, LEVEL_DEBUG, "(Key Signature meta event)");
      break;
    case 0x7F:
      message(MSG_INFO, LEVEL_DEBUG, "(Sequencer-Specific meta event, length %ld)",
              static_cast<long>(length));
      break;
    default:
      message(MSG_INFO, LEVEL_DEBUG, "(Meta event type 0x%02x, length %ld)", type,
              static_cast<long>(length));
      break;
  }
}

// Reads type and length, then lets the handler for the type consume the body. Types without a
// handler are named in a debug message and skipped by their length, so unknown ones do no harm to
// the events after them.
int TrackReader::read_meta() {
  errno = 0;
  const int type = get_byte(file_);
  if (type < 0) {
    report_short_file();
    return 0;
  }
  const int32_t length = read_vlq(file_);
  if (length < 0) return 0;
  const uint32_t len = static_cast<uint32_t>(length);
  switch (type) {
    case 0x00:
      return read_sequence_number(len);
    case 0x20:
      return read_channel_prefix(len);
    case 0x21:
      return read_port_number(len);
    case 0x2F:
      return 2;
    case 0x51:
      return read_tempo(len);
    default:
      if (type >= 0x01 && type <= 0x0F) return read_text(type, len) ? 1 : 0;
      show_other_meta(type, len);
      skip(&file_, length);
      return 1;
  }
}

// Keeps a text as an event or sends it to show_text. Lyrics are always kept, markers only in the
// first track, and plain texts only when text tracing is on, karaoke lyrics are being read or a
// chorus text is expected.
bool TrackReader::read_text(int type, uint32_t length) {
  ReaderState& st = reader_state();
  SongInfo* info = current_song_info();
  const bool as_event =
      type == 5 ||
      (type == 1 && (settings().opt_trace_text_meta_event != 0 ||
                     st.karaoke_state == KARAOKE_LYRICS || st.chorus.state == 1)) ||
      (type == 6 && first_track());
  if (!as_event) return show_text(type, length);

  if (!read_bytes(file_, length, &buffer_)) {
    report_too_short();
    return false;
  }
  note_karaoke_mark(type);
  std::string text(buffer_.begin(), buffer_.end());
  uint8_t event_type;
  if (type == 1) {
    if (st.karaoke_state == KARAOKE_LYRICS) {
      event_type = ME_KARAOKE_LYRIC;
      // Title parts are joined with a space: "@TSong" then "@TSinger" give "Song Singer". read_smf
      // sets karaoke_title_known when the record already had a title, so reading the same file
      // again does not append the parts a second time.
      if (!st.karaoke_title_known && starts_with(buffer_, "@T") && info != nullptr) {
        std::string rest(text.c_str() + 2);
        if (info->karaoke_title) {
          *info->karaoke_title += " " + rest;
        } else {
          info->karaoke_title = rest;
        }
      }
    } else if (st.chorus.state == 1) {
      event_type = ME_CHORUS_TEXT;
    } else {
      event_type = ME_TEXT;
    }
  } else if (type == 5) {
    event_type = ME_LYRIC;
  } else {
    event_type = ME_MARKER;
    text = "(" + text + ")";
  }
  MidiEvent e;
  // When the text table is full this returns null and leaves index 0 in the event, which is still
  // added below and refers to the empty text.
  const char* stored = store_text(event_type, text, &e, true);
  if (stored != nullptr && event_type == ME_MARKER) {
    // Folds the stored marker in place, past its leading type byte. Folding never lengthens a
    // text, so the result and its terminator fit in the space already there.
    char* editable = edit_song_text(event_argument(e));
    const std::string folded = fold_blanks(editable + 1);
    std::memcpy(editable + 1, folded.c_str(), folded.size() + 1);
    // An empty marker adds no event, though its entry stays in the text table.
    if (folded == "()") return true;
  }
  // Must follow store_text, which sets the event's time to 0.
  e.time = static_cast<int32_t>(tick_);
  add_event(e);
  return true;
}

// "@KMIDI" in a text of the second track of a format 1 file marks a
// karaoke file, whether the text is shown or kept as an event (-Et).
void TrackReader::note_karaoke_mark(int type) {
  // Looks at buffer_, so both text paths call this only after read_bytes has filled it.
  if (type == 1 && format_ == 1 && track_ == 1 && starts_with(buffer_, "@KMIDI"))
    reader_state().karaoke_state = KARAOKE_MARKED;
}

bool TrackReader::show_text(int type, uint32_t length) {
  SongInfo* info = current_song_info();
  // Types 8 to 15 also arrive here but have no label of their own; they use entry 0, which keeps
  // the index inside the table.
  const char* label = kTextLabels[type <= 7 ? type : 0];
  if (length < 1) {
    message(MSG_TEXT, LEVEL_VERBOSE, "%s", label);
    return true;
  }
  if (!read_bytes(file_, length, &buffer_)) {
    report_too_short();
    return false;
  }
  note_karaoke_mark(type);
  std::string text = convert_for_display(buffer_);
  if (info != nullptr && first_track()) {
    // The first track name of the first track becomes the sequence title. Later ones leave it
    // alone and are shown under the ordinary label, as are names in other tracks.
    if (type == 3 && !info->sequence_title) {
      info->sequence_title = fold_blanks(text);
      label = "Sequence: ";
      text = *info->sequence_title;
    } else if (type == 1 && !info->first_text) {
      info->first_text = fold_blanks(text);
    }
  }
  // Measured after the label may have changed: "Sequence: " has 10 characters and leaves 8181 for
  // the text.
  const size_t room = kShownTextMax - std::strlen(label);
  if (text.size() > room) text.resize(room);
  message(MSG_TEXT, LEVEL_VERBOSE, "%s%s", label, text.c_str());
  return true;
}

// Takes the byte after the delta time, either a status byte or, under running status, the first
// data byte. After 93 3C 40, the bytes 3E 40 make another note on for the same channel. Returns
// false only when the data ends inside the message.
bool TrackReader::channel_message(int c) {
  int a;
  if (c & 0x80) {
    channel_ = (c & 0x0F) + 16 * reader_state().midi_port;
    kind_ = (c >> 4) & 7;
    low_ = c & 0x0F;
    if (kind_ == 7) {
      system_message(low_);
      return true;
    }
    errno = 0;
    a = get_byte(file_);
    if (a < 0) {
      report_short_file();
      return false;
    }
  } else {
    a = c;
    if (kind_ == 7) {
      // Running status after a system message repeats it.
      system_message(low_);
      return true;
    }
  }
  // Data bytes are cut to 0..127 even if the file sets their high bit.
  a &= 0x7F;
  int b = 0;
  // Program change (4) and channel pressure (5) carry one data byte; reading a second for them
  // would swallow the next delta time.
  if (kind_ == 0 || kind_ == 1 || kind_ == 2 || kind_ == 3 || kind_ == 6) {
    errno = 0;
    b = get_byte(file_);
    if (b < 0) {
      report_short_file();
      return false;
    }
    b &= 0x7F;
  }
  switch (kind_) {
    case 0:
      add(ME_NOTEOFF, channel_, a, b);
      break;
    case 1:
      // A note on with velocity 0 is the usual way to write a note off under running status.
      add(b == 0 ? ME_NOTEOFF : ME_NOTEON, channel_, a, b);
      break;
    case 2:
      add(ME_KEYPRESSURE, channel_, a, b);
      break;
    case 3:
      add_control_change(static_cast<int32_t>(tick_), channel_, a, b);
      break;
    case 4:
      add(ME_PROGRAM, channel_, a);
      break;
    case 5:
      add(ME_CHANNEL_PRESSURE, channel_, a);
      break;
    case 6:
      add(ME_PITCHWHEEL, channel_, a, b);
      break;
    default:
      break;
  }
  return true;
}

// Produces no events. Its task is to pass over data bytes: two for a song position, one for a song
// select; the other messages named here have none.
void TrackReader::system_message(int low) {
  switch (low) {
    case 2:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys Com Song Position Pntr)");
      skip(&file_, 2);
      break;
    case 3:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys Com Song Select(Song #))");
      skip(&file_, 1);
      break;
    case 6:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys Com tune request)");
      break;
    case 8:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys real time timing clock)");
      break;
    case 10:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys real time start)");
      break;
    case 11:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys real time continue)");
      break;
    case 12:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys real time stop)");
      break;
    case 14:
      message(MSG_INFO, LEVEL_DEBUG, "(Sys real time active sensing)");
      break;
    default:
      message(MSG_ERROR, LEVEL_NORMAL, "*** Can't happen: status 0x%02X channel 0x%02X", kind_,
              low);
      break;
  }
}

}  // namespace

int32_t read_vlq(OpenedFile& file) {
  // Each byte adds seven bits, high group first, so 81 48 gives 128 + 72 = 200. errno is cleared
  // before every byte because report_short_file reads it if the data ends.
  const VlqResult r = decode_vlq([&file] {
    errno = 0;
    return get_byte(file);
  });
  switch (r.status) {
    case VlqStatus::OK:
      return r.value;
    case VlqStatus::END_OF_DATA:
      report_short_file();
      return -1;
    case VlqStatus::TOO_LONG:
      break;
  }
  message(MSG_ERROR, LEVEL_NORMAL, "%s: Illigal Variable-length quantity format.",
          current_song_name());
  return -2;
}

int read_smf(OpenedFile& file) {
  SongInfo* info = current_song_info();
  if (info == nullptr) return 1;
  // A type already set in the record is kept.
  if (info->file_type == FILE_TYPE_UNKNOWN) info->file_type = FILE_TYPE_SMF;
  ReaderState& st = reader_state();
  // Must be noted before any track is read, since the tracks themselves fill in the karaoke title.
  st.karaoke_title_known = info->karaoke_title.has_value();

  uint8_t b[6];
  errno = 0;
  if (file_read(b, 1, 4, &file) != 4) {
    if (errno != 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", current_song_name(), std::strerror(errno));
    } else {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: Not a MIDI file!", current_song_name());
    }
    return 1;
  }
  const uint32_t header_length = load_be32(b);
  errno = 0;
  if (file_read(b, 1, 6, &file) != 6) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Not a MIDI file!", current_song_name());
    return 1;
  }
  const int format = load_be16(b);
  const int tracks = load_be16(b + 2);
  // Read as signed: a set top bit marks SMPTE time and makes the value negative.
  int divisions = static_cast<int16_t>(load_be16(b + 4));
  if (header_length > 6) {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: MIDI file header size %ld bytes", current_song_name(),
            static_cast<long>(header_length));
    skip(&file, static_cast<long>(header_length - 6));
  }
  if (format > 2) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Unknown MIDI file format %d", current_song_name(),
            format);
    return 1;
  }
  if (divisions < 0) {
    // SMPTE: frames per second times ticks per frame.
    divisions = -static_cast<int8_t>(b[4]) * b[5];
  }
  if (divisions == 0) {
    // No time base: nothing could be timed (and beat marks would never end).
    message(MSG_ERROR, LEVEL_NORMAL, "%s: MIDI file division %d is invalid", current_song_name(),
            divisions);
    return 1;
  }
  message(MSG_INFO, LEVEL_VERBOSE, "Format: %d  Tracks: %d  Divisions: %d", format, tracks,
          divisions);
  info->format = static_cast<int16_t>(format);
  info->tracks = tracks;
  info->divisions = divisions;
  const long position = file.stream->has_tell ? stream_tell(file.stream.get()) : -1;
  // Stays -1 for a stream that cannot tell its position; larger positions are clamped to fit the
  // 16-bit field.
  info->header_size = static_cast<int16_t>(position > INT16_MAX ? INT16_MAX : position);

  // A format 0 file is read as one track whatever count its header declares.
  const int count = format == 0 ? 1 : tracks;
  // At the event limit the reading stops: the next track header would be
  // looked for in the middle of the track that reached it.
  for (int i = 0; i < count && !st.limit_reached; ++i) {
    TrackReader track(file, format, i);
    // A failed track ends the reading, but the result is still 0, so the events gathered up to
    // then are played. Only formats 0 and 1 ask for their tracks to be merged.
    if (!track.read(format != 2)) break;
  }
  return 0;
}

}  // namespace ondalyre
