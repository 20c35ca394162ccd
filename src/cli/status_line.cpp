/*
 * Formats playback figures and song text into lines measured in terminal columns, not bytes. Both
 * line formatters blank control characters before fitting_bytes() measures the text. That order
 * matters: a C1 control counts as one column but turns into two blanks, so blanking later could
 * overrun the width. When space is short, the status line keeps its start and the lyric line its
 * end.
 */
#include "cli/status_line.h"

#include <algorithm>
#include <cstdio>

namespace ondalyre {

namespace {

// Columns a code point takes on a terminal: two for the East Asian wide
// and full-width ranges, one otherwise.
int code_point_columns(uint32_t c) {
  // U+303F lies inside the CJK range but is narrow.
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

// Bytes of `text` that fit into `columns` columns, never cutting a UTF-8
// sequence; a byte that starts no valid sequence counts as one column.
size_t fitting_bytes(std::string_view text, int columns) {
  size_t i = 0;
  int used = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    uint32_t code = c;
    // The lead byte gives the length and the top bits. E3 81 82 starts as 3, becomes 0xC1, then
    // 0x3042, which is two columns wide.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, code = c & 0x07;
    // A sequence cut off by the end counts byte by byte, which also keeps the reads below in
    // bounds.
    if (i + len > text.size()) len = 1, code = c;
    for (size_t k = 1; k < len; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      // Only the lead byte is consumed here; the byte that broke the sequence is examined afresh
      // as a possible start.
      if ((next & 0xC0) != 0x80) {
        len = 1;
        code = c;
        break;
      }
      code = code << 6 | (next & 0x3F);
    }
    int width = len == 1 ? 1 : code_point_columns(code);
    // A wide character with one column left ends the text, so the result can be a column short.
    if (used + width > columns) break;
    used += width;
    i += len;
  }
  return i;
}

}  // namespace

std::string format_play_time(int64_t samples, int rate) {
  if (samples < 0 || rate <= 0) return "-:--";
  int64_t seconds = samples / rate;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

void blank_controls(std::string& text, bool keep_line_breaks) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (keep_line_breaks && (text[i] == '\n' || text[i] == '\t')) continue;
    if (u < 0x20 || u == 0x7F) {
      text[i] = ' ';
    } else if (u == 0xC2 && i + 1 < text.size()) {
      // U+0080..U+009F: the C1 controls, which terminals obey in UTF-8 too.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // Both bytes are blanked, so the text keeps its length.
      if (next >= 0x80 && next <= 0x9F) text[i] = text[i + 1] = ' ';
    }
  }
}

std::string printable_text(std::string_view text) {
  std::string out(text);
  blank_controls(out, false);
  return out;
}

std::string format_status_line(const StatusInfo& info, int width) {
  // The -1 makes format_play_time() show "-:--" and leaves the bar empty.
  int64_t total = info.total_samples > 0 ? info.total_samples : -1;
  int64_t current = std::max<int64_t>(info.current_samples, 0);
  if (total > 0) current = std::min(current, total);

  int filled = 0;
  // The product is 64-bit, as 32 bits would overflow past about 107 million samples. 330 of 1000
  // samples fills 6 of 20 cells.
  if (total > 0) filled = static_cast<int>(current * STATUS_BAR_WIDTH / total);
  std::string bar(static_cast<size_t>(filled), '=');
  bar.resize(STATUS_BAR_WIDTH, ' ');

  char head[160];
  std::snprintf(head, sizeof head, "%s %s / %s [%s] voices %3d  vol %3d%%",
                info.paused ? "||" : "> ", format_play_time(current, info.rate).c_str(),
                format_play_time(total, info.rate).c_str(), bar.c_str(), std::max(info.voices, 0),
                std::max(info.master_volume, 0));
  std::string line = head;

  std::string title = printable_text(info.title);
  if (!title.empty()) line += "  " + title;

  int columns = std::max(width - 1, 0);
  line.resize(fitting_bytes(line, columns));
  return line;
}

std::string format_lyric_line(std::string_view lyric, int width) {
  std::string line = printable_text(lyric);
  const int columns = std::max(width - 1, 0);
  // Drop whole leading characters (never a part of a UTF-8 sequence) until
  // the rest fits.
  size_t start = 0;
  // With `width` 6, "abcdefg" loses "ab" and "cdefg" stays. With no columns everything is dropped.
  while (start < line.size() &&
         fitting_bytes(std::string_view(line).substr(start), columns) < line.size() - start) {
    ++start;
    while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) ++start;
  }
  return line.substr(start);
}

}  // namespace ondalyre
