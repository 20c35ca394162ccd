#include "gui/shown_song_text.h"

#include <algorithm>
#include <cstring>

#include "core/text_code.h"

namespace ondalyre {

QString shown_song_text(const std::string& text) {
  // Plain ASCII needs no conversion, and the output code is then not asked
  // for: a reader decides it with the first text that needs it.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (std::strcmp(effective_output_text_code(), "UTF8") == 0) return QString::fromUtf8(text);
  return QString::fromStdString(convert_text(text, nullptr, "UTF8"));
}

}  // namespace ondalyre
