#include "cli/status_line.h"

#include <algorithm>
#include <cstdio>

namespace ondalyre {

namespace {

// Bytes of `text` that fit into `columns` columns, counting one column per
// UTF-8 code point and never cutting a multi-byte sequence.
size_t fitting_bytes(std::string_view text, int columns) {
  size_t i = 0;
  int used = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    if (i + len > text.size()) len = 1;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    if (used + 1 > columns) break;
    ++used;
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

std::string printable_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

std::string format_status_line(const StatusInfo& info, int width) {
  int64_t total = info.total_samples > 0 ? info.total_samples : -1;
  int64_t current = std::max<int64_t>(info.current_samples, 0);
  if (total > 0) current = std::min(current, total);

  int filled = 0;
  if (total > 0) filled = static_cast<int>(current * STATUS_BAR_WIDTH / total);
  std::string bar(static_cast<size_t>(filled), '=');
  bar.resize(STATUS_BAR_WIDTH, ' ');

  char head[160];
  std::snprintf(head, sizeof head, "%s %s / %s [%s] voices %3d  vol %3d%%",
                info.paused ? "||" : "> ", format_play_time(current, info.rate).c_str(),
                format_play_time(total, info.rate).c_str(), bar.c_str(),
                std::max(info.voices, 0), std::max(info.master_volume, 0));
  std::string line = head;

  std::string title = printable_text(info.title);
  if (!title.empty()) line += "  " + title;

  int columns = std::max(width - 1, 0);
  line.resize(fitting_bytes(line, columns));
  return line;
}

}  // namespace ondalyre
