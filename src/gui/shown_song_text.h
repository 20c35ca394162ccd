#pragma once
// Song texts (titles) as the windows show them. The readers give a song's
// texts in the output text code, which need not be UTF-8 (Shift_JIS by
// default); a text in another code goes through the text code conversion
// to UTF-8 first, so the windows show what the terminal shows.

#include <QString>

#include <string>

namespace ondalyre {

QString shown_song_text(const std::string& text);

}  // namespace ondalyre
