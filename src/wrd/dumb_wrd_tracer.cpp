/*
 * Turns commands into one-line messages. open() picks the stream, and the base class then calls
 * carry_out() once per complete command, whose arguments are read through arg(). Text, colour,
 * cursor and clear commands are worded here, extended ones from a table, and the rest by the base
 * class's report(), which also keeps the INKEY flag that carry_out() tests.
 */
#include "wrd/dumb_wrd_tracer.h"

#include <string>

#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

struct ExtendedName {
  int code;
  const char* name;
  size_t count;
};

// The count is how many arguments are printed, whatever number arrived.
constexpr ExtendedName kExtended[] = {
    {WRD_EFONTM, "FONTM", 1},      {WRD_EFONTP, "FONTP", 4},   {WRD_EFONTR, "FONTR", 17},
    {WRD_EGSC, "GSC", 1},          {WRD_ELINE, "LINE", 1},     {WRD_EPAL, "PAL", 2},
    {WRD_EREGSAVE, "REGSAVE", 17}, {WRD_ESCROLL, "SCROLL", 2}, {WRD_ETEXTDOT, "TEXTDOT", 1},
    {WRD_ETMODE, "TMODE", 1},      {WRD_ETSCRL, "TSCRL", 1},   {WRD_EVCOPY, "VCOPY", 9},
    {WRD_EVSGE, "VSGE", 4},        {WRD_EVSRES, "VSRES", 1},   {WRD_EXCOPY, "XCOPY", 14},
};

}  // namespace

int DumbWrdTracer::open(const std::string& options) {
  out_ = given_ != nullptr ? given_ : wrd_text_output();
  return WrdCommandTracer::open(options);
}

void DumbWrdTracer::carry_out(int command) {
  // Its messages are a log: a replay does not write them again.
  if (replaying()) {
    // During a replay report() writes nothing but still follows INKEY begin and end, so the flag
    // is right when normal play resumes.
    report(command);
    return;
  }
  // The flag changes only in report() below, so the begin message goes out unmarked and the end
  // message marked.
  if (inkey_active()) {
    std::fputs("* ", out_);
    std::fflush(out_);
  }
  switch (command) {
    case WRD_TEXT:
      message(MSG_INFO, LEVEL_VERBOSE, "%s", convert_text(wrd_song_text(arg(0))).c_str());
      return;
    case WRD_COLOR:
      message(MSG_INFO, LEVEL_VERBOSE, "@COLOR(%d)", arg(0));
      return;
    case WRD_ESC:
      message(MSG_INFO, LEVEL_VERBOSE, "@ESC(%s)", wrd_song_text(arg(0)).c_str());
      return;
    case WRD_LOCATE:
      message(MSG_INFO, LEVEL_VERBOSE, "@LOCATE(%d,%d)", arg(0), arg(1));
      return;
    case WRD_TCLS:
      // The seventh field shows a seventh argument, which a TCLS does not carry (0).
      message(MSG_INFO, LEVEL_VERBOSE, "@TCLS(%d,%d,%d,%d,%d,%d,%d)", arg(0), arg(1), arg(2),
              arg(3), arg(4), arg(5), arg(6));
      return;
    case WRD_NEWLINE:
      return;
    default:
      break;
  }
  for (const ExtendedName& e : kExtended) {
    if (e.code != command) continue;
    std::string line = std::string("^") + e.name + "(";
    for (size_t i = 0; i < e.count; ++i) {
      if (i > 0) line += ",";
      // An empty argument shows as a star: ^PAL with 3 and WRD_NOARG gives "^PAL(3,*)".
      line += arg(i) == WRD_NOARG ? std::string("*") : std::to_string(arg(i));
    }
    line += ")";
    message(MSG_INFO, LEVEL_VERBOSE, "%s", line.c_str());
    return;
  }
  report(command);
}

}  // namespace ondalyre
