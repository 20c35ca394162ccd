#pragma once
// The WRD command codes: the channel byte of every ME_WRD event and the
// command a tracer carries out. A command with n arguments arrives as n - 1
// WRD_ARGUMENT events, one argument each, followed by one event with its own
// code carrying the last argument.

namespace ondalyre {

enum : int {
  WRD_TEXT = 3,          // text index of a text line
  WRD_COLOR = 6,         // @COLOR
  WRD_END_WAIT = 7,      // wait for the song end (no event)
  WRD_ESC = 8,           // @ESC, text
  WRD_EXEC = 9,          // @EXEC, text
  WRD_FADE = 10,         // @FADE
  WRD_GCIRCLE = 11,      // @GCIRCLE
  WRD_GCLS = 12,         // @GCLS
  WRD_GINIT = 13,        // @GINIT
  WRD_GLINE = 14,        // @GLINE
  WRD_GMODE = 15,        // @GMODE
  WRD_GMOVE = 16,        // @GMOVE
  WRD_GON = 17,          // @GON
  WRD_GSCREEN = 18,      // @GSCREEN
  WRD_INKEY = 19,        // @INKEY begin
  WRD_LOCATE = 20,       // @LOCATE
  WRD_LOOP = 21,         // recognised, ignored
  WRD_MAG = 22,          // @MAG: picture name, then four numbers
  WRD_MIDI = 23,         // recognised, ignored
  WRD_OFFSET = 24,       // measure offset (no event)
  WRD_PAL = 25,          // @PAL
  WRD_PALCHG = 26,       // @PALCHG, text
  WRD_PALREV = 27,       // @PALREV
  WRD_PATH = 28,         // @PATH, text
  WRD_PLOAD = 29,        // @PLOAD, text
  WRD_REM = 30,          // @REM, text
  WRD_REMARK = 31,       // @REMARK, text
  WRD_REST = 32,         // measure skip (no event)
  WRD_SCREEN = 33,       // recognised, ignored
  WRD_SCROLL = 34,       // @SCROLL
  WRD_STARTUP = 35,      // @STARTUP: the script version
  WRD_STOP = 36,         // the song ends here
  WRD_TCLS = 37,         // @TCLS
  WRD_TON = 38,          // @TON
  WRD_WAIT = 39,         // WAIT (no event)
  WRD_WMODE = 40,        // line step (no event)
  WRD_EFONTM = 41,       // ^FONTM
  WRD_EFONTP = 42,       // ^FONTP
  WRD_EFONTR = 43,       // ^FONTR
  WRD_EGSC = 44,         // ^GSC
  WRD_ELINE = 45,        // ^LINE
  WRD_EPAL = 46,         // ^PAL
  WRD_EREGSAVE = 47,     // ^REGSAVE
  WRD_ESCROLL = 48,      // ^SCROLL
  WRD_ETEXTDOT = 49,     // ^TEXTDOT
  WRD_ETMODE = 50,       // ^TMODE
  WRD_ETSCRL = 51,       // ^TSCRL
  WRD_EVCOPY = 52,       // ^VCOPY
  WRD_EVSGE = 53,        // ^VSGE
  WRD_EVSRES = 54,       // ^VSRES
  WRD_EXCOPY = 55,       // ^XCOPY
  WRD_ARGUMENT = 56,     // one argument of the command that follows
  WRD_FADESTEP = 57,     // fade step 1..12
  WRD_INKEY_END = 58,    // @INKEY end
  WRD_NEWLINE = 59,      // new line after a text line
  WRD_PRELOAD_MAG = 60,  // load a picture ahead of time (text index)
};

// The value of an argument left empty in an extended command, and the
// argument of the commands that carry none.
constexpr int WRD_NOARG = 0x7FFF;

// The extended commands: the ^ words, WRD_EFONTM..WRD_EXCOPY.
inline bool is_extended_wrd_command(int code) { return code >= WRD_EFONTM && code <= WRD_EXCOPY; }

// Steps of a fade.
constexpr int WRD_FADE_STEPS = 12;

// Shift_JIS: the first byte of a two-byte character.
inline bool is_sjis_lead_byte(int c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace ondalyre
