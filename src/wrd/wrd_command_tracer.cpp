/*
 * Shared base of the tracers: gathers a command's arguments and hands the complete command to the
 * derived class. Events enter through apply(), which stores each argument and calls carry_out()
 * when the command's own code arrives. A derived tracer passes what it does not draw itself to
 * report(), which words it as a message and tracks whether an INKEY is active. The helpers at the
 * top fetch song text and choose the output stream.
 */
#include "wrd/wrd_command_tracer.h"

#include <cstdio>

#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "readers/song_text.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

// "%d," or "*," for an argument that was left empty.
std::string number_or_star(int value) {
  // The comma is part of the result, so it suits any argument but the last.
  return value == WRD_NOARG ? std::string("*,") : std::to_string(value) + ",";
}

}  // namespace

// Returns the stored text without its first byte. The test for an empty string comes first because
// text + 1 would then point past the terminator. A missing text gives an empty string too.
std::string wrd_song_text(int index) {
  const char* text = get_song_text(index);
  if (text == nullptr || *text == '\0') return {};
  return text + 1;
}

// Text moves to standard error when the play mode sends audio to standard output, as it would
// corrupt the sound data. With no mode selected it stays on standard output.
std::FILE* wrd_text_output() {
  const PlayMode* mode = selected_play_mode();
  return mode != nullptr && mode->audio_on_stdout() ? stderr : stdout;
}

int WrdCommandTracer::open(const std::string&) {
  opened = 1;
  args_.clear();
  inkey_active_ = false;
  return 0;
}

// Drops arguments whose command never arrived and also leaves replay mode, which open() and
// close() do not touch.
void WrdCommandTracer::end() {
  args_.clear();
  inkey_active_ = false;
  replaying_ = false;
}

void WrdCommandTracer::close() {
  opened = 0;
  inkey_active_ = false;
}

// The argument is stored before the code is looked at, because the last one travels with the
// command itself. FADE(1,2,3) comes as WRD_ARGUMENT 1, WRD_ARGUMENT 2, WRD_FADE 3, and carry_out()
// then sees three arguments. They are cleared only after it returns. A preload is not carried out
// but clears the list as well, so it must not come between a command and its arguments.
void WrdCommandTracer::apply(int command, int argument) {
  args_.add(argument);
  if (command == WRD_ARGUMENT) return;
  if (command != WRD_PRELOAD_MAG) carry_out(command);
  args_.clear();
}

// Returns whether the command is one it knows; in a replay that is true for every code. The INKEY
// changes in the replay branch repeat those of the cases below, so a change to one needs the same
// in the other.
bool WrdCommandTracer::report(int command) {
  if (replaying_) {
    if (command == WRD_INKEY) inkey_active_ = true;
    if (command == WRD_INKEY_END || command == WRD_STARTUP) inkey_active_ = false;
    return true;
  }
  const auto text = [this](size_t i) { return wrd_song_text(arg(i)); };
  switch (command) {
    case WRD_EXEC:
      message(MSG_INFO, LEVEL_VERBOSE, "@EXEC(%s)", text(0).c_str());
      return true;
    case WRD_FADE:
      message(MSG_INFO, LEVEL_VERBOSE, "@FADE(%d,%d,%d)", arg(0), arg(1), arg(2));
      return true;
    case WRD_GCIRCLE:
      message(MSG_INFO, LEVEL_VERBOSE, "@GCIRCLE(%d,%d,%d,%d,%d,%d)", arg(0), arg(1), arg(2),
              arg(3), arg(4), arg(5));
      return true;
    case WRD_GCLS:
      message(MSG_INFO, LEVEL_VERBOSE, "@GCLS(%d)", arg(0));
      return true;
    case WRD_GINIT:
      message(MSG_INFO, LEVEL_VERBOSE, "@GINIT()");
      return true;
    case WRD_GLINE:
      message(MSG_INFO, LEVEL_VERBOSE, "@GLINE(%d,%d,%d,%d,%d,%d,%d)", arg(0), arg(1), arg(2),
              arg(3), arg(4), arg(5), arg(6));
      return true;
    case WRD_GMODE:
      message(MSG_INFO, LEVEL_VERBOSE, "@GMODE(%d)", arg(0));
      return true;
    case WRD_GMOVE:
      message(MSG_INFO, LEVEL_VERBOSE, "@GMOVE(%d,%d,%d,%d,%d,%d,%d)", arg(0), arg(1), arg(2),
              arg(3), arg(4), arg(5), arg(6));
      return true;
    case WRD_GON:
      message(MSG_INFO, LEVEL_VERBOSE, "@GON(%d)", arg(0));
      return true;
    case WRD_GSCREEN:
      message(MSG_INFO, LEVEL_VERBOSE, "@GSCREEN(%d,%d)", arg(0), arg(1));
      return true;
    case WRD_INKEY:
      message(MSG_INFO, LEVEL_VERBOSE, "@INKEY - begin");
      inkey_active_ = true;
      return true;
    case WRD_INKEY_END:
      message(MSG_INFO, LEVEL_VERBOSE, "@INKEY - end");
      inkey_active_ = false;
      return true;
    case WRD_MAG: {
      const std::string line = "@MAG(" + text(0) + "," + number_or_star(arg(1)) +
                               number_or_star(arg(2)) + std::to_string(arg(3)) + "," +
                               std::to_string(arg(4)) + ")";
      // The line goes out as an argument of "%s", since a % in the picture name would otherwise be
      // read as a format.
      message(MSG_INFO, LEVEL_VERBOSE, "%s", line.c_str());
      return true;
    }
    case WRD_PAL: {
      // Holds the longest piece: "@PAL(" with eight hex digits and the terminator takes 14 bytes.
      char piece[16];
      std::snprintf(piece, sizeof piece, "@PAL(%03x", arg(0));
      std::string line = piece;
      // Seventeen values in all, each in at least three hex digits: 1 and then 0xF0 begin
      // "@PAL(001,0f0".
      for (size_t i = 1; i <= 16; ++i) {
        std::snprintf(piece, sizeof piece, ",%03x", arg(i));
        line += piece;
      }
      line += ")";
      message(MSG_INFO, LEVEL_VERBOSE, "%s", line.c_str());
      return true;
    }
    case WRD_PALCHG:
      message(MSG_INFO, LEVEL_VERBOSE, "@PALCHG(%s)", text(0).c_str());
      return true;
    case WRD_PALREV:
      message(MSG_INFO, LEVEL_VERBOSE, "@PALREV(%d)", arg(0));
      return true;
    case WRD_PATH:
      message(MSG_INFO, LEVEL_VERBOSE, "@PATH(%s)", text(0).c_str());
      return true;
    case WRD_PLOAD:
      message(MSG_INFO, LEVEL_VERBOSE, "@PLOAD(%s)", text(0).c_str());
      return true;
    case WRD_REM:
      message(MSG_INFO, LEVEL_VERBOSE, "@REM %s", convert_text(text(0)).c_str());
      return true;
    case WRD_REMARK:
      message(MSG_INFO, LEVEL_VERBOSE, "@REMARK(%s)", text(0).c_str());
      return true;
    case WRD_SCROLL:
      message(MSG_INFO, LEVEL_VERBOSE, "@SCROLL(%d,%d,%d,%d,%d,%d,%d)", arg(0), arg(1), arg(2),
              arg(3), arg(4), arg(5), arg(6));
      return true;
    case WRD_STARTUP:
      message(MSG_INFO, LEVEL_VERBOSE, "@STARTUP(%d)", arg(0));
      // A script start ends any INKEY still open, so its mark does not carry over.
      inkey_active_ = false;
      return true;
    case WRD_TON:
      message(MSG_INFO, LEVEL_VERBOSE, "@TON(%d)", arg(0));
      return true;
    case WRD_FADESTEP:
      message(MSG_INFO, LEVEL_VERBOSE, "@FADESTEP(%d/%d)", arg(0), WRD_FADE_STEPS);
      return true;
    default:
      // Codes such as WRD_TEXT and WRD_LOCATE end here without a message; the derived tracers
      // handle those themselves.
      return false;
  }
}

}  // namespace ondalyre
