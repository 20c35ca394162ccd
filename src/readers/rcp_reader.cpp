// The RCP-family reader: the song header, then each track's header and
// commands.

#include "readers/rcp_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/misc_util.h"
#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/rcp_format.h"
#include "readers/rcp_track.h"
#include "readers/song_info.h"
#include "streams/file_open.h"

namespace ondalyre {

namespace {

constexpr int kTrackTimeBias = 99;  // every track starts this late, so offsets down to -99 fit

// Reads one song in a single pass: read() decodes the header into song_ and info_, then takes the
// tracks in file order. read_track() loads each track into track_ and lets a shared RcpTrackPlayer
// run its commands. position_ follows the stream by hand, so the next track can be found by its
// offset even when the current one was skipped, cut short or only partly played.
class RcpReader {
 public:
  RcpReader(OpenedFile& file, SongInfo& info) : file_(file), info_(info) {}

  int read(const char* magic4);

 private:
  const char* name() const { return info_.file_name.c_str(); }
  bool read_header(const char* magic4);
  void show_memo(const uint8_t* memo) const;
  RcpTrackEnd read_track(int index, RcpTrackPlayer& player);
  // Moves the reading to `target` (a file offset); false when that fails.
  bool move_to(long target);

  OpenedFile& file_;
  SongInfo& info_;
  // The player keeps a reference to this, so it must be filled by read_header() before the player
  // is made.
  RcpSongValues song_;
  int tracks_ = 18;
  long position_ = 0;  // file offset of the next byte, from the magic on
  // Reused for every track. It holds the track's header first and then the body behind it, so
  // offsets in it count from the start of the track, as the player expects.
  std::vector<uint8_t> track_;
};

bool RcpReader::read_header(const char* magic4) {
  std::vector<uint8_t> header(RCP_MAGIC_SIZE);
  // The caller has already consumed these four bytes from the stream, so only the remainder of the
  // magic is read below.
  std::memcpy(header.data(), magic4, 4);
  const long rest = static_cast<long>(RCP_MAGIC_SIZE) - 4;
  if (file_read(header.data() + 4, 1, rest, &file_) != rest) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Not a MIDI file!", name());
    return false;
  }
  const RcpLayoutInfo& old_layout = rcp_layout_info(RcpLayout::Old);
  const RcpLayoutInfo& new_layout = rcp_layout_info(RcpLayout::New);
  if (std::memcmp(header.data(), old_layout.magic, old_layout.magic_length) == 0) {
    song_.layout = RcpLayout::Old;
    song_.file_type = has_suffix(info_.file_name, ".r36", true) ? FILE_TYPE_R36 : FILE_TYPE_RCP;
  } else if (std::memcmp(header.data(), new_layout.magic, new_layout.magic_length) == 0) {
    song_.layout = RcpLayout::New;
    song_.file_type = has_suffix(info_.file_name, ".g18", true) ? FILE_TYPE_G18 : FILE_TYPE_G36;
  } else {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: Not a MIDI file!", name());
    return false;
  }
  info_.file_type = song_.file_type;
  const RcpLayoutInfo& layout = rcp_layout_info(song_.layout);

  // Resizing keeps the magic at the front, so the layout's offsets can be used as they are,
  // counted from the first magic byte.
  header.resize(layout.header_size);
  const long wanted = static_cast<long>(layout.header_size - RCP_MAGIC_SIZE);
  if (file_read(header.data() + RCP_MAGIC_SIZE, 1, wanted, &file_) != wanted) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: RCP file header is too short", name());
    return false;
  }
  position_ = static_cast<long>(layout.header_size);

  // A title already in the record wins over the one in the header.
  if (!info_.sequence_title) {
    info_.sequence_title =
        convert_text(rcp_text(header.data() + layout.title_offset, layout.title_size));
  }
  info_.format = 1;
  show_memo(header.data() + layout.memo_offset);

  const int tracks = header[layout.track_count_offset];
  const int tempo = header[layout.tempo_offset];
  const int play_bias = rcp_signed_byte(header[layout.play_bias_offset]);
  message(MSG_INFO, LEVEL_DEBUG, "Number of tracks %d", tracks);
  message(MSG_INFO, LEVEL_DEBUG, "Tempo %d", tempo);
  message(MSG_INFO, LEVEL_DEBUG, "Play bias %d", play_bias);
  // Any count other than 36 is read as 18, so a header that says 0 or 20 still gives 18 tracks.
  tracks_ = tracks == 36 ? 36 : 18;
  // A tempo outside 8..250 becomes 120. This also keeps zero out of the divisions by song_.tempo
  // in this class and in the player.
  song_.tempo = tempo >= 8 && tempo <= 250 ? tempo : 120;
  song_.play_bias = play_bias >= -36 && play_bias <= 36 ? play_bias : 0;

  for (int i = 0; i < RCP_TEMPLATE_COUNT; ++i) {
    // The template proper is the tail of its entry, so the bytes in front of it are stepped over.
    const uint8_t* t = header.data() + layout.templates_offset + i * RCP_TEMPLATE_ENTRY_SIZE +
                       (RCP_TEMPLATE_ENTRY_SIZE - RCP_TEMPLATE_SIZE);
    std::copy(t, t + RCP_TEMPLATE_SIZE, song_.templates[static_cast<size_t>(i)].begin());
    // The first template byte is taken as the maker when it lies in 1..0x7D. It replaces only
    // MAKER_NONE or a value from MAKER_GM up; any other maker already in the record stays.
    if (t[0] >= 1 && t[0] <= 0x7D &&
        (info_.system_maker == MAKER_NONE || info_.system_maker >= MAKER_GM)) {
      info_.system_maker = t[0];
    }
  }

  // The two bytes may lie apart in the header. A high byte of 1 and a low byte of 224 give 1 * 256
  // + 224 = 480.
  song_.divisions =
      header[layout.divisions_high_offset] * 256 + header[layout.divisions_low_offset];
  message(MSG_INFO, LEVEL_DEBUG, "divisions %d", song_.divisions);
  if (song_.divisions == 0) {
    // Nothing could be timed without a time base.
    message(MSG_ERROR, LEVEL_NORMAL, "%s: RCP file division %d is invalid", name(),
            song_.divisions);
    return false;
  }
  info_.divisions = song_.divisions;
  info_.tracks = tracks_;
  return true;
}

// The memo is one block cut into lines of fixed length with no separators; lines that come out
// empty are not shown.
void RcpReader::show_memo(const uint8_t* memo) const {
  const RcpLayoutInfo& layout = rcp_layout_info(song_.layout);
  for (size_t at = 0; at < layout.memo_size; at += layout.memo_line_size) {
    const std::string line = rcp_text(memo + at, layout.memo_line_size);
    if (!line.empty()) message(MSG_INFO, LEVEL_VERBOSE, "Memo: %s", convert_text(line).c_str());
  }
}

// Moves are relative to position_, so bytes in front of the magic, such as a skipped MacBinary
// header, do not matter. Going backwards needs a stream that can seek. On failure position_ keeps
// its old value.
bool RcpReader::move_to(long target) {
  if (target > position_) {
    skip(&file_, target - position_);
  } else if (target < position_ && file_seek(&file_, target - position_, SEEK_CUR) == -1) {
    return false;
  }
  position_ = target;
  return true;
}

// On Done the stream stands at the end the track's header declares, whether the track was played
// or not, so the next call starts on the next header.
RcpTrackEnd RcpReader::read_track(int index, RcpTrackPlayer& player) {
  const RcpLayoutInfo& layout = rcp_layout_info(song_.layout);
  const long start = position_;
  rcp_detail("Track top: %d", static_cast<int>(start));
  track_.resize(layout.track_header_size);
  const long header_size = static_cast<long>(layout.track_header_size);
  const long got = file_read(track_.data(), 1, header_size, &file_);
  if (got != header_size) {
    message(MSG_WARNING, LEVEL_NORMAL, "%s: RCP track %d is cut short", name(), index);
    return RcpTrackEnd::Failed;
  }
  position_ += got;
  const RcpTrackHeader h = decode_rcp_track_header(song_.layout, track_.data());
  // The declared size counts from the start of the track and includes its header. A size smaller
  // than the header puts `end` behind position_; no body is then read and move_to() goes back.
  const long end = start + static_cast<long>(h.size);
  message(MSG_INFO, LEVEL_DEBUG, "Track size %d", static_cast<int>(h.size));
  message(MSG_INFO, LEVEL_DEBUG, "Track number %d", h.number);
  if (h.channel == 255) return move_to(end) ? RcpTrackEnd::Done : RcpTrackEnd::Failed;
  message(MSG_INFO, LEVEL_DEBUG, "Track channel %d", h.channel);
  if (h.channel > 31) message(MSG_WARNING, LEVEL_VERBOSE, "RCP: Invalid channel: %d", h.channel);
  message(MSG_INFO, LEVEL_DEBUG, "Key offset %d", h.key_offset);
  // Values above 64 stand for negative offsets: 120 becomes 120 - 128 = -8, and with a play bias
  // of 2 the notes move by -6.
  const int key_offset = (h.key_offset > 64 ? h.key_offset - 128 : h.key_offset) + song_.play_bias;
  message(MSG_INFO, LEVEL_DEBUG, "Time offset %d", h.time_offset);
  int time_offset = h.time_offset;
  // Clamping keeps the sum with kTrackTimeBias in 0..198; an offset of 150, for example, is played
  // as 99.
  if (time_offset < -99 || time_offset > 99) {
    message(MSG_WARNING, LEVEL_VERBOSE, "RCP: Invalid time offset: %d", time_offset);
    time_offset = std::clamp(time_offset, -99, 99);
  }
  if (h.skip == 1) return move_to(end) ? RcpTrackEnd::Done : RcpTrackEnd::Failed;
  const std::string track_name =
      rcp_text(reinterpret_cast<const uint8_t*>(h.name.data()), h.name.size());
  if (!track_name.empty()) {
    message(MSG_INFO, LEVEL_VERBOSE, "RCP Track name: %s", convert_text(track_name).c_str());
  }

  if (end > position_) {
    const long body = end - position_;
    track_.resize(static_cast<size_t>(end - start));
    const long read = file_read(track_.data() + header_size, 1, body, &file_);
    // A read that fails outright counts as no bytes, so the sizes below never go negative.
    const long kept = read > 0 ? read : 0;
    position_ += kept;
    track_.resize(static_cast<size_t>(header_size + kept));
    // The part that did arrive is still played. The player fails only if it reaches the missing
    // part.
    if (kept < body) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: RCP track %d is cut short", name(), index);
    }
  }

  RcpTrackSetup setup;
  setup.channel = h.channel;
  setup.key_offset = key_offset;
  // Microseconds per quarter note: 120 beats per minute give 60000000 / 120 = 500000.
  setup.tempo = static_cast<int32_t>(60000000 / song_.tempo);
  setup.start_tick = rewind_for_track(index, true) + time_offset + kTrackTimeBias;
  // The declared size goes along with the bytes held, because the difference between them tells a
  // cut track from one that simply ends.
  const RcpTrackEnd result = player.play(track_, h.size, setup);
  if (result == RcpTrackEnd::Failed) return result;
  return move_to(end) ? RcpTrackEnd::Done : RcpTrackEnd::Failed;
}

int RcpReader::read(const char* magic4) {
  if (!read_header(magic4)) return 1;
  if (!file_.stream->has_seek) {
    // A track may end before its own header does, and then the next one
    // starts behind the reading position.
    StreamPtr cache = open_cache_stream(file_.stream.release(), true);
    // file_.stream is empty by now, since release() gave the old stream away.
    if (!cache) return 1;
    file_.stream = std::move(cache);
  }
  // The header tempo holds from the start whichever track is read first.
  const int32_t tempo = static_cast<int32_t>(60000000 / song_.tempo);
  // 500000 is 120 beats per minute, the usual MIDI default, so no event is needed for it. A header
  // tempo of 100 gives 600000 and an event at tick 0.
  if (tempo != 500000) add_tempo_event(0, tempo);

  // One budget covers the whole song: the player counts it down through the pointer, and what one
  // track uses is gone for those after it.
  int64_t budget = RCP_COMMAND_BUDGET;
  RcpTrackPlayer player(song_, &budget);
  for (int i = 0; i < tracks_; ++i) {
    if (read_track(i, player) == RcpTrackEnd::Failed) break;
  }
  return 0;
}

}  // namespace

int read_rcp(OpenedFile& file, const char* magic4) {
  SongInfo* info = current_song_info();
  if (info == nullptr) return 1;
  RcpReader reader(file, *info);
  return reader.read(magic4);
}

}  // namespace ondalyre
