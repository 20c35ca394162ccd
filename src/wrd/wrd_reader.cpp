/*
 * Turns the script beside a song into ME_WRD events. read_wrd_script derives the file name, checks
 * it and opens the file; read_wrd_file fetches the divisions and the song end and hands them to a
 * ScriptReader. Its run loop takes tokens from the lexer and passes them to the text and command
 * methods, which add events at the clock's current tick. Line ends, text and the waiting commands
 * move that tick; the other commands take no time themselves. State also flows back: the version a
 * STARTUP gives goes into the lexer, and stop_, set at the clock limit or the error limit, ends
 * the loop.
 */
#include "wrd/wrd_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/search_path.h"
#include "output/ctl_interface.h"
#include "readers/event_list.h"
#include "readers/song_info.h"
#include "readers/song_text.h"
#include "wrd/wrd_clock.h"
#include "wrd/wrd_codes.h"
#include "wrd/wrd_fields.h"
#include "wrd/wrd_lexer.h"

namespace ondalyre {

namespace {

// Fade step j (1..11) of a fade lasting `length` ticks comes j twelfths of
// the length after the fade, truncated, with the twelfth taken as the double
// just below 1/12 and the product kept in extended precision: a product that
// is a whole multiple of 12 lands one tick early (660 twelfths give 54).
int64_t fade_step_delay(int64_t length, int j) {
  const int64_t p = length * j;
  // The p > 0 test keeps a fade of length 0 at delay 0 instead of -1. A length of 24 gives 24 / 12
  // - 1 = 1 for the first step, a length of 25 gives 2.
  return p / 12 - (p > 0 && p % 12 == 0 ? 1 : 0);
}

// Number commands: how many fields they take and how many arguments they send.
struct Shape {
  int code;
  int min_given;  // -1: any count
  int max_given;
  // Independent of the count given: surplus fields are dropped and missing ones filled with the
  // field parser's value for an absent field.
  int sent;
};

// A code listed here is handled by number_command and never reaches the switch in command().
// WRD_GCIRCLE with 5 fields is accepted and still sends 6 values; with 4 it is dropped without a
// message.
constexpr Shape kShapes[] = {
    {WRD_COLOR, -1, -1, 1},   {WRD_FADE, -1, -1, 3},     {WRD_GCIRCLE, 5, 6, 6},
    {WRD_GCLS, -1, -1, 1},    {WRD_GINIT, -1, -1, 0},    {WRD_GLINE, 7, 7, 7},
    {WRD_GMODE, -1, -1, 1},   {WRD_GMOVE, 6, 9, 9},      {WRD_GON, -1, -1, 1},
    {WRD_GSCREEN, 2, 2, 2},   {WRD_PALREV, -1, -1, 1},   {WRD_SCROLL, -1, -1, 7},
    {WRD_STARTUP, -1, -1, 1}, {WRD_TON, -1, -1, 1},      {WRD_EFONTM, -1, -1, 1},
    {WRD_EFONTP, 4, 4, 4},    {WRD_EFONTR, 17, 17, 17},  {WRD_EGSC, -1, -1, 1},
    {WRD_ELINE, -1, -1, 1},   {WRD_EPAL, 2, 2, 2},       {WRD_EREGSAVE, 2, 17, 17},
    {WRD_ESCROLL, 2, 2, 2},   {WRD_ETEXTDOT, -1, -1, 1}, {WRD_ETMODE, -1, -1, 1},
    {WRD_ETSCRL, -1, -1, 1},  {WRD_EVCOPY, 9, 9, 9},     {WRD_EVSGE, 1, 4, 4},
    {WRD_EVSRES, -1, -1, 0},  {WRD_EXCOPY, 9, 14, 14},
};

const Shape* shape_of(int code) {
  for (const Shape& s : kShapes)
    if (s.code == code) return &s;
  return nullptr;
}

// Commands whose whole argument text is stored as one string, so a "," or ";" inside it does not
// split it.
bool is_text_command(int code) {
  switch (code) {
    case WRD_ESC:
    case WRD_EXEC:
    case WRD_PALCHG:
    case WRD_PATH:
    case WRD_PLOAD:
    case WRD_REM:
    case WRD_REMARK:
      return true;
    default:
      return false;
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

class ScriptReader {
 public:
  ScriptReader(OpenedFile& file, int32_t divisions, int32_t song_end)
      : lexer_(file),
        divisions_(divisions),
        song_end_(song_end),
        line_step_(4 * int64_t{divisions}),
        clock_(std::min<int64_t>(
                   int64_t{song_end} + int64_t{WRD_MEASURES_AFTER_END} * 4 * divisions, INT32_MAX),
               [](int32_t tick, int code, int argument) { add_wrd_event(tick, code, argument); }) {}

  void run();

 private:
  // Splits the argument into low and high byte: 300 becomes 44 and 1. Bits above the sixteenth are
  // lost, so emit clamps first.
  static void add_wrd_event(int32_t tick, int code, int argument) {
    add_channel_event(tick, code, ME_WRD, argument & 0xFF, argument >> 8 & 0xFF);
  }

  // Must be tested between steps that move the clock, since advance only sets the flag and returns
  // to its caller.
  bool stopped() const { return stop_ || reader_state().limit_reached; }
  void advance(int64_t n);
  void advance_to(int64_t tick) { advance(tick - clock_.now()); }
  void invalid_format();
  // Whether another command may be added at the current tick.
  bool room_for_command();
  // Adds one event at the current tick without asking for room; the callers do that once per
  // command, so a command's arguments are never separated from it by the limit.
  void emit(int code, int argument) {
    add_wrd_event(clock_.now(), code, wrd_event_value(argument));
  }
  void send(int code, const std::vector<int>& arguments);
  int store(std::string_view text);

  void text_line(const std::string& line);
  void character_text_line(const std::string& line);
  void command(const WrdToken& token);
  void number_command(const WrdToken& token, const Shape& shape, const WrdFields& f);

  WrdLexer lexer_;
  int32_t divisions_;
  int32_t song_end_;
  int64_t line_step_;
  int32_t measure_offset_ = 0;
  bool character_mode_ = false;
  int errors_ = 0;
  bool stop_ = false;
  // -1 differs from tick 0, so the first command starts a fresh count.
  int32_t counted_tick_ = -1;
  int commands_at_tick_ = 0;
  WrdClock clock_;
};

void ScriptReader::advance(int64_t n) {
  if (clock_.advance(n)) return;
  message(MSG_WARNING, LEVEL_NORMAL,
          "WRD: Too far beyond the song end at line %d (the rest is ignored)", lexer_.line());
  stop_ = true;
}

void ScriptReader::invalid_format() {
  message(MSG_WARNING, LEVEL_NORMAL, "WRD: Invalid format at line %d", lexer_.line());
  if (++errors_ >= WRD_ERROR_LIMIT) {
    message(MSG_ERROR, LEVEL_NORMAL, "WRD: Sorry too many errors");
    stop_ = true;
  }
}

// Each successful call uses up one place, so call it once per command and after the format checks;
// the "||" conditions below rely on that order to keep malformed commands from counting.
bool ScriptReader::room_for_command() {
  if (clock_.now() != counted_tick_) {
    counted_tick_ = clock_.now();
    commands_at_tick_ = 0;
  }
  if (commands_at_tick_ < WRD_COMMANDS_PER_TICK) {
    ++commands_at_tick_;
    return true;
  }
  if (commands_at_tick_ == WRD_COMMANDS_PER_TICK) {
    message(MSG_WARNING, LEVEL_NORMAL, "WRD: Too many commands at line %d (skipped)",
            lexer_.line());
    // Moves the count one past the limit, so the warning comes once per tick: command 1025 reports
    // it and the later ones are skipped silently.
    ++commands_at_tick_;
  }
  return false;
}

// The command code comes last because it makes a tracer act on the arguments collected before it.
// The values 5 and 3 for LOCATE become WRD_ARGUMENT 5, then WRD_LOCATE 3.
void ScriptReader::send(int code, const std::vector<int>& arguments) {
  if (arguments.empty()) {
    emit(code, 0);
    return;
  }
  for (size_t i = 0; i + 1 < arguments.size(); ++i) emit(WRD_ARGUMENT, arguments[i]);
  emit(code, arguments.back());
}

int ScriptReader::store(std::string_view text) {
  // Only a carrier for the text index; this event itself is not added to the list.
  MidiEvent e;
  store_text(ME_WRD, text, &e, false);
  return event_argument(e);
}

void ScriptReader::text_line(const std::string& line) {
  if (character_mode_) {
    character_text_line(line);
    return;
  }
  // A line skipped for want of room still takes its time.
  const bool room = room_for_command();
  // A final ";" keeps the cursor on the line: no newline is sent and no time passes, so the next
  // token falls on the same tick.
  if (!line.empty() && line.back() == ';') {
    if (room) emit(WRD_TEXT, store(std::string_view(line).substr(0, line.size() - 1)));
    return;
  }
  if (room) {
    emit(WRD_TEXT, store(line));
    emit(WRD_NEWLINE, WRD_NOARG);
  }
  advance(line_step_);
}

// Sends a line piece by piece, one line step apart. With step s, "ab" puts a at t, b at t + s and
// the newline at t + 2s, and leaves the clock at t + 3s. "_" is a pause without text, "|...|"
// groups characters into one piece and a backslash takes the next character literally.
void ScriptReader::character_text_line(const std::string& line) {
  const size_t n = line.size();
  // Two-byte characters are tested for first because their second byte may equal a backslash, "_"
  // or "|". A lead byte at the very end of the line counts as a single character.
  auto lead_at = [&](size_t i) {
    return i + 1 < n && is_sjis_lead_byte(static_cast<unsigned char>(line[i]));
  };
  size_t i = 0;
  while (i < n && !stopped()) {
    const char c = line[i];
    // Only an unescaped ";" in last place ends the line without a newline; elsewhere it is
    // ordinary text.
    if (c == ';' && i + 1 == n) return;
    std::string piece;
    bool whole_line_piece = false;
    if (lead_at(i)) {
      piece.assign(line, i, 2);
      i += 2;
    } else if (c == '\\') {
      if (i + 1 < n) {
        const size_t width = lead_at(i + 1) ? 2 : 1;
        piece.assign(line, i + 1, width);
        i += 1 + width;
      } else {
        piece = "\\";
        ++i;
      }
    } else if (c == '_') {
      ++i;
    } else if (c == '|') {
      const bool at_start = i == 0;
      size_t j = i + 1;
      while (j < n && line[j] != '|') {
        if (lead_at(j)) {
          piece.append(line, j, 2);
          j += 2;
        } else if (line[j] == '\\' && j + 1 < n) {
          const size_t width = lead_at(j + 1) ? 2 : 1;
          piece.append(line, j + 1, width);
          j += 1 + width;
        } else {
          piece += line[j++];
        }
      }
      // A group without its closing "|" runs to the end of the line.
      i = j < n ? j + 1 : n;
      // A group that is the entire line behaves like a plain text line: text and newline share a
      // tick and take one step, not two.
      whole_line_piece = at_start && i == n;
    } else {
      piece.assign(1, c);
      ++i;
    }
    // Asked for a pause too, so "_" counts towards the limit of its tick. Without room the piece
    // is lost but its time still passes.
    const bool room = room_for_command();
    if (room && !piece.empty()) emit(WRD_TEXT, store(piece));
    if (whole_line_piece) {
      if (room) emit(WRD_NEWLINE, WRD_NOARG);
      advance(line_step_);
      return;
    }
    advance(line_step_);
  }
  if (stopped()) return;
  if (room_for_command()) emit(WRD_NEWLINE, WRD_NOARG);
  advance(line_step_);
}

void ScriptReader::number_command(const WrdToken& token, const Shape& shape, const WrdFields& f) {
  const int given = static_cast<int>(f.size());
  // The count is checked before room is taken.
  if (shape.min_given >= 0 && (given < shape.min_given || given > shape.max_given)) return;
  if (!room_for_command()) return;
  std::vector<int> values;
  for (int i = 0; i < shape.sent; ++i) {
    const size_t k = static_cast<size_t>(i);
    values.push_back(token.extended ? f.extended(k) : f.decimal(k));
  }
  // WRD_EVSRES has no fields but must carry WRD_NOARG; left empty, the list would make send put 0
  // there, as it does for WRD_GINIT.
  if (shape.code == WRD_EVSRES) values.assign(1, WRD_NOARG);
  send(shape.code, values);

  // The lexer gets the number as written, while the event carries it clamped.
  if (shape.code == WRD_STARTUP) lexer_.version = values.front();
  if (shape.code == WRD_FADE && f.decimal(2) >= 1) {
    const int64_t t = f.decimal(2);
    // With 480 divisions and a third field of 10 the length is 480 * 22 / 48 = 220 ticks; step 3
    // then comes after 54 and step 11 after 201.
    const int64_t length = int64_t{divisions_} * (2 * t + 2) / 48;
    for (int j = 1; j < WRD_FADE_STEPS; ++j)
      clock_.schedule(fade_step_delay(length, j), WRD_FADESTEP, j);
    // The last step bypasses fade_step_delay, which would bring it one tick early.
    clock_.schedule(length, WRD_FADESTEP, WRD_FADE_STEPS);
  }
}

void ScriptReader::command(const WrdToken& token) {
  // The fields are views into token.arguments, so the token must outlive them.
  const WrdFields f(token.arguments);
  const int64_t measure = 4 * int64_t{divisions_};
  if (const Shape* shape = shape_of(token.code)) {
    number_command(token, *shape, f);
    return;
  }
  if (is_text_command(token.code)) {
    if (room_for_command()) emit(token.code, store(token.arguments));
    return;
  }
  switch (token.code) {
    case WRD_END_WAIT:
      advance_to(song_end_);
      break;
    case WRD_INKEY: {
      if (f.size() != 1) break;
      const int64_t t = f.decimal(0) * measure;
      if (t > clock_.now() || !room_for_command()) break;
      emit(WRD_INKEY, WRD_NOARG);
      clock_.schedule(clock_.now() - t, WRD_INKEY_END, WRD_NOARG);
      break;
    }
    case WRD_LOCATE: {
      if (f.size() != 2 || !room_for_command()) break;
      // WrdFields splits at both separators alike, so the text itself has to be searched. "10;20"
      // is sent as 20, 10 and "10,20" as 10, 20.
      const bool reversed = token.arguments.find(';') != std::string::npos;
      const int x = f.decimal(0);
      const int y = f.decimal(1);
      send(WRD_LOCATE, reversed ? std::vector<int>{y, x} : std::vector<int>{x, y});
      break;
    }
    case WRD_MAG: {
      const std::string_view name = trim(f.text(0));
      if (name.empty() || !room_for_command()) break;
      // An absent or zero zoom becomes 1, whereas absent positions become WRD_NOARG so that they
      // stay distinct from a given 0.
      const int32_t zoom = f.decimal(3);
      send(WRD_MAG, {store(name), f.filled(1) ? f.decimal(1) : WRD_NOARG,
                     f.filled(2) ? f.decimal(2) : WRD_NOARG, zoom == 0 ? 1 : zoom, f.decimal(4)});
      break;
    }
    case WRD_OFFSET:
      // Shifts only the WAITs read after it; the clock stays where it is.
      measure_offset_ = f.decimal(0);
      break;
    case WRD_PAL: {
      if ((f.size() != 16 && f.size() != 17) || !room_for_command()) break;
      std::vector<int> values;
      size_t first_colour = 0;
      // With 17 fields the first is the palette number, with or without "#"; with 16 the palette
      // is 0. Either way 17 values are sent, the colours read as hexadecimal.
      if (f.size() == 17) {
        std::string_view number = trim(f.text(0));
        if (!number.empty() && number.front() == '#') number.remove_prefix(1);
        values.push_back(WrdFields(number).decimal(0));
        first_colour = 1;
      } else {
        values.push_back(0);
      }
      for (size_t i = first_colour; i < f.size(); ++i) values.push_back(f.hex(i));
      send(WRD_PAL, values);
      break;
    }
    case WRD_REST:
      advance(f.decimal(0) * measure);
      break;
    case WRD_STOP: {
      if (!room_for_command()) break;
      // Not a ME_WRD event, hence add_event directly. Reading goes on after it.
      MidiEvent e;
      e.time = clock_.now();
      e.type = ME_EOT;
      add_event(e);
      break;
    }
    case WRD_TCLS: {
      if (!room_for_command()) break;
      // Used field by field for what is absent or blank: "10,5" sends 10, 5, 80, 25, 0, 32.
      constexpr int kDefaults[6] = {1, 1, 80, 25, 0, 32};
      std::vector<int> values;
      for (size_t i = 0; i < 6; ++i) values.push_back(f.decimal(i, kDefaults[i]));
      send(WRD_TCLS, values);
      break;
    }
    case WRD_WAIT: {
      // Measures count from 1 and the second field is in 48ths of a beat. With 480 divisions and
      // no offset, "3,24" gives 2 * 1920 + 240 = tick 4080. A target equal to the current tick is
      // valid and moves nothing.
      const int64_t target = (int64_t{f.decimal(0)} + measure_offset_ - 1) * measure +
                             int64_t{f.decimal(1)} * divisions_ / 48;
      if (target >= clock_.now()) {
        advance_to(target);
      } else {
        message(MSG_WARNING, LEVEL_VERBOSE, "WRD: Invalid WAIT: %d (Ignored)",
                static_cast<int>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
      }
      break;
    }
    case WRD_WMODE: {
      const int64_t mode = f.decimal(0);
      // Mode 0 means a full measure per line. With 480 divisions mode 11 gives 480 * 24 / 48 = 240
      // ticks; the lower bound of 0 keeps a negative mode from producing a negative step.
      line_step_ = mode == 0 ? measure : std::max<int64_t>(divisions_ * (2 * mode + 2) / 48, 0);
      // A missing second field leaves the character mode as it was.
      if (f.filled(1)) character_mode_ = f.decimal(1) != 0;
      break;
    }
    default:
      break;  // words that are recognised and ignored, and unknown words
  }
}

void ScriptReader::run() {
  while (!stopped()) {
    WrdToken token = lexer_.next();
    if (token.kind == WrdToken::END) break;
    // As long as no version is known, "@" commands and "#" heading lines may still precede a
    // STARTUP. The first other token, a line end included, settles the version as 0 and adds the
    // STARTUP event. It goes to tick 0 outright because headings may already have moved the clock.
    if (lexer_.version < 0) {
      const bool at_command = token.kind == WrdToken::COMMAND && !token.extended;
      const bool heading =
          token.kind == WrdToken::TEXT && !token.text.empty() && token.text.front() == '#';
      if (!at_command && !heading) {
        lexer_.version = 0;
        add_wrd_event(0, WRD_STARTUP, 0);
      }
    }
    switch (token.kind) {
      case WrdToken::LINE_END:
        // A command line that ends normally takes as long as a text line; one closed by ";" yields
        // no such token and takes no time.
        advance(line_step_);
        break;
      case WrdToken::TEXT:
        text_line(token.text);
        break;
      case WrdToken::COMMAND:
        command(token);
        break;
      case WrdToken::INVALID:
        invalid_format();
        break;
      case WrdToken::END:
        break;
    }
  }
  clock_.drop_pending();
}

}  // namespace

std::string wrd_script_name(const std::string& song_file_name) {
  const size_t slash = song_file_name.rfind('/');
  const size_t dot = song_file_name.rfind('.');
  // A dot in a directory name does not count: "a.b/tune" gives an empty name. "x/TUNE.MID" gives
  // "x/TUNE.WRD" and "tune." gives "tune.wrd".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const char first = dot + 1 < song_file_name.size() ? song_file_name[dot + 1] : '\0';
  return song_file_name.substr(0, dot + 1) + (first >= 'A' && first <= 'Z' ? "WRD" : "wrd");
}

void read_wrd_file(OpenedFile& file) {
  const SongInfo* info = current_song_info();
  // Falls back to 1 so that measures and line steps keep a positive length.
  const int32_t divisions = info != nullptr && info->divisions > 0 ? info->divisions : 1;
  // This result bounds the clock and is the target of WRD_END_WAIT.
  const int32_t song_end = rewind_for_track(0, false);
  rewind_for_track(0, true);
  ScriptReader(file, divisions, song_end).run();
}

namespace {

// False when the first file that open_file would find by this name (the name
// itself, then each directory of the search path) is not a regular file: a
// FIFO or a device would block the opening, or the reading, for as long as
// nobody writes to it. A name found nowhere on disk (an archive member, say)
// is left to open_file.
bool names_a_regular_file(const std::string& name) {
  struct stat info {};
  // stat follows symbolic links, so a link is judged by what it points to.
  if (::stat(name.c_str(), &info) == 0) return S_ISREG(info.st_mode);
  // Absolute names are not looked up in the search path.
  if (name.empty() || name[0] == '/') return true;
  for (const std::string& directory : search_path()) {
    std::string candidate = directory;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += name;
    if (::stat(candidate.c_str(), &info) == 0) return S_ISREG(info.st_mode);
  }
  return true;
}

}  // namespace

int read_wrd_script(const std::string& song_file_name) {
  const std::string name = wrd_script_name(song_file_name);
  if (name.empty() || !names_a_regular_file(name)) return 0;
  OpenedFilePtr file = open_file(name.c_str(), false, 0);
  if (!file) return 0;
  read_wrd_file(*file);
  close_file(std::move(file));
  // Also returned when reading stopped early at a limit; the events added until then stay.
  return 1;
}

}  // namespace ondalyre
