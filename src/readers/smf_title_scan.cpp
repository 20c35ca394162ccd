// scan_song_title: the title of a song file for the playlist, reading only
// the header and the first tracks.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/text_code.h"
#include "core/vlq.h"
#include "readers/event_list.h"
#include "readers/mod_reader.h"
#include "readers/smf_reader.h"
#include "readers/song_info.h"
#include "streams/file_open.h"

namespace ondalyre {

namespace {

// Finds a song's title without reading all its events and keeps it in the song info, where later
// calls find it. scan_song_title opens the file, tells the kinds apart by file name and first
// bytes, and reads a fixed title field or starts a TitleScanner. The scanner walks at most three
// tracks, stops as soon as nothing more can be gained and leaves the karaoke state in the shared
// ReaderState. Its own reads report nothing; a broken file just ends the scan with what was found
// so far.
constexpr int kModTitleLength = 20;
// Counted from behind the four magic bytes, so the title begins at offset 32.
constexpr int kRcpTitleSkip = 28;
constexpr int kRcpTitleLength = 64;

std::string converted(std::string text) {
  text.resize(std::strlen(text.c_str()));
  std::vector<char> out(text.size() * 2 + 8);
  convert_text(text.data(), out.data(), out.size(), nullptr, nullptr);
  return std::string(out.data());
}

// Up to `n` bytes; fewer at the end of the data. The text grows only as the
// bytes really arrive, so a declared length larger than the file costs no
// memory.
std::string read_text(UrlStream* s, size_t n) {
  constexpr size_t kStep = 65536;
  std::string t;
  while (t.size() < n) {
    const size_t at = t.size();
    const size_t want = std::min(kStep, n - at);
    t.resize(at + want);
    // A step of at most 65536 bytes also keeps the cast to int exact.
    const int got = stream_read_full(s, t.data() + at, static_cast<int>(want));
    const size_t kept = got > 0 ? static_cast<size_t>(got) : 0;
    t.resize(at + kept);
    if (kept < want) break;
  }
  return t;
}

class TitleScanner {
 public:
  TitleScanner(UrlStream* s, SongInfo* info) : s_(s), info_(info) {}
  void scan_smf();

 private:
  // false at the end of the data.
  bool byte(int* out) {
    *out = stream_getc(s_);
    return *out >= 0;
  }
  bool vlq(int32_t* out);
  bool skip_bytes(int32_t n);
  // false: the scan ends.
  bool scan_track(int track, bool* detection);

  UrlStream* s_;
  SongInfo* info_;
};

bool TitleScanner::vlq(int32_t* out) {
  const VlqResult r = decode_vlq([this] { return stream_getc(s_); });
  if (r.status != VlqStatus::OK) return false;
  *out = r.value;
  return true;
}

// Reads byte by byte so that the end of the data is noticed. A count of 0 or below skips nothing,
// which scan_track relies on when a data byte follows a status without data.
bool TitleScanner::skip_bytes(int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (stream_getc(s_) < 0) return false;
  }
  return true;
}

// Returns true only at End of Track, which lets scan_smf go on to the next track. `detection` says
// that the song may still be a karaoke file; the first channel message in any track clears it.
bool TitleScanner::scan_track(int track, bool* detection) {
  uint8_t header[8];
  if (stream_read_full(s_, header, 8) != 8 || std::memcmp(header, "MTrk", 4) != 0) return false;
  ReaderState& st = reader_state();
  int running = 0;
  for (;;) {
    int32_t delta;
    if (!vlq(&delta)) return false;
    int c;
    if (!byte(&c)) return false;
    if (c == 0xF0 || c == 0xF7) {
      int32_t length;
      if (!vlq(&length)) return false;
      // The first byte of the first F0 message names the maker. It has been consumed by then, so
      // the length drops by one before the rest is skipped.
      if (length > 0 && c == 0xF0 && info_->system_maker == MAKER_NONE) {
        int maker;
        if (!byte(&maker)) return false;
        info_->system_maker = static_cast<uint8_t>(maker);
        --length;
      }
      if (!skip_bytes(length)) return false;
      continue;
    }
    if (c == 0xFF) {
      int type;
      int32_t length;
      if (!byte(&type) || !vlq(&length)) return false;
      if (type == 0x2F) return true;
      // Later tracks matter only for karaoke, so their texts are skipped once detection is off.
      const bool wanted = (type == 1 || type == 3) && length > 0 && (track == 0 || *detection);
      if (!wanted) {
        if (!skip_bytes(length)) return false;
        continue;
      }
      const std::string raw = read_text(s_, static_cast<size_t>(length));
      if (raw.size() != static_cast<size_t>(length)) return false;
      const std::string text = converted(raw);
      if (track == 0 && type == 3 && !info_->sequence_title) {
        info_->sequence_title = text;
        // The title is enough for an ordinary song; only a possible karaoke file is read further.
        if (!*detection) return false;
      }
      if (!info_->first_text) info_->first_text = text;
      // "@KMIDI" in track 1 marks the file, and the first text read in track 2 then switches to
      // lyrics. That same text is already examined below for a title.
      if (track == 1 && raw.rfind("@KMIDI", 0) == 0) st.karaoke_state = KARAOKE_MARKED;
      if (track == 2 && st.karaoke_state == KARAOKE_MARKED) st.karaoke_state = KARAOKE_LYRICS;
      if (st.karaoke_state == KARAOKE_LYRICS && type == 1) {
        if (raw.rfind("@T", 0) == 0) {
          const std::string rest(raw.c_str() + 2);
          if (info_->karaoke_title) {
            *info_->karaoke_title += " " + rest;
          } else {
            info_->karaoke_title = rest;
          }
        } else if (raw.starts_with('\\')) {
          // A backslash opens a new screen of lyrics; the title lines stand before it, so the scan
          // can end.
          return false;
        }
      }
      continue;
    }
    // A channel message (or a data byte under running status).
    *detection = false;
    // In track 0 the scan continues, since a title may still follow the first notes.
    if (track != 0) return false;
    int status = c;
    int data_bytes;
    if (c & 0x80) {
      running = c;
    } else {
      status = running;
    }
    switch (status & 0xF0) {
      case 0xC0:
      case 0xD0:
        data_bytes = 1;
        break;
      case 0xF0:
        data_bytes = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        break;
      default:
        data_bytes = 2;
        break;
    }
    // For 3C under running status 90 this leaves 2 - 1 = 1 byte to skip, and under C0 it leaves
    // none.
    if (!(c & 0x80)) --data_bytes;  // the byte just read was the first one
    if (!skip_bytes(data_bytes)) return false;
  }
}

void TitleScanner::scan_smf() {
  // Header length, format and track count only; the two division bytes are still unread.
  uint8_t b[8];
  if (stream_read_full(s_, b, 8) != 8) return;
  const uint32_t length = load_be32(b);
  const int format = load_be16(b + 4);
  const int tracks = load_be16(b + 6);
  info_->format = static_cast<int16_t>(format);
  info_->tracks = tracks;
  if (format > 2) {
    // Marks the file as unusable, so that scan_song_title answers the next call without opening it
    // again.
    info_->format = -1;
    return;
  }
  // With the usual length of 6 this skips the two division bytes and stops at the first track.
  if (length > 4) stream_skip(s_, static_cast<long>(length - 4));
  if (s_->has_tell) {
    const long position = stream_tell(s_);
    info_->header_size = static_cast<int16_t>(position > INT16_MAX ? INT16_MAX : position);
  }
  if (format == 2) return;
  // The state is shared, so a mark left by another song must be cleared before the tracks are
  // scanned.
  reader_state().karaoke_state = KARAOKE_NONE;
  // Karaoke texts are looked for in tracks 1 and 2, so with fewer than three tracks only the first
  // is scanned.
  bool detection = tracks >= 3;
  const int count = tracks < 3 ? 1 : 3;
  for (int t = 0; t < count && t < tracks; ++t) {
    if (!scan_track(t, &detection)) return;
  }
}

}  // namespace

std::optional<std::string> scan_song_title(const char* name) {
  std::string file_name;
  if (name != nullptr) {
    file_name = name;
  } else if (current_song_info() != nullptr) {
    file_name = current_song_info()->file_name;
  } else {
    return std::nullopt;
  }
  SongInfo* info = get_song_info(file_name, false);
  // A stored title, a stored first text or a negative format means that the file was examined
  // before.
  if (info != nullptr && (info->sequence_title || info->first_text || info->format < 0)) {
    return get_song_title(info);
  }
  if (info == nullptr) info = get_song_info(file_name, true);

  OpenedFilePtr file = open_file(file_name.c_str(), true, 0);
  if (file) {
    UrlStream* s = file->stream.get();
    if (const int mod_type = mod_type_of(file_name); mod_type > 0) {
      std::string title;
      // Other module types are not read for a title and get an empty one.
      if (mod_type == FILE_TYPE_MOD) title = read_text(s, kModTitleLength);
      info->sequence_title = converted(title);
      info->format = 0;
    } else {
      char magic[4];
      bool ok = stream_read_full(s, magic, 4) == 4;
      // A leading 0 byte suggests a MacBinary header: 4 bytes read plus 124 skipped make its 128,
      // and the real magic comes next.
      if (ok && magic[0] == 0) {
        stream_skip(s, 124);
        ok = stream_read_full(s, magic, 4) == 4;
      }
      if (ok) {
        if (std::memcmp(magic, "RCM-", 4) == 0 || std::memcmp(magic, "COME", 4) == 0) {
          info->format = 1;
          stream_skip(s, kRcpTitleSkip);
          std::string title = read_text(s, kRcpTitleLength);
          title.resize(std::strlen(title.c_str()));
          while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.pop_back();
          info->sequence_title = converted(title);
        } else if (std::memcmp(magic, "M1", 2) == 0) {
          info->format = 1;
        } else if (std::memcmp(magic, "MThd", 4) == 0) {
          TitleScanner(s, info).scan_smf();
        }
      }
    }
    close_file(std::move(file));
  }
  // Set even when the file could not be opened or has no text, so the next call takes the early
  // return above instead of opening the file again.
  if (!info->first_text) info->first_text = std::string();
  return get_song_title(info);
}

}  // namespace ondalyre
