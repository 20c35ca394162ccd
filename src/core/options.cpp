/*
 * Turns command-line options into values of the shared Settings and into the selected output mode,
 * interface and WRD tracer. set_option takes one letter with its argument, checks the text where a
 * number is required, and hands it to a helper that checks the range and stores the value. Errors
 * are reported through message and come back as a nonzero result, so the caller decides whether to
 * go on. The order of options matters, since toggles flip the present value and selections replace
 * earlier ones. print_usage builds its lists from the registered modes, interfaces and tracers.
 */
#include "core/options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/saturate.h"
#include "core/search_path.h"
#include "core/synth.h"
#include "output/ctl_interface.h"
#include "output/play_mode.h"
#include "output/wrd_tracer.h"
#include "version.h"

namespace ondalyre {

// In the format get_option reads: a ':' after a letter means it takes an argument. The letters
// must match the cases of set_option. The unsupported -d and -g keep their ':' so that their
// argument is consumed with them and not taken for a file name.
const char* const OPTION_STRING = "A:aB:b:C:c:D:d:eE:Ffg:hI:i:jL:n:O:o:P:p:Q:R:rS:s:t:UW:w:x:";

namespace {

struct ConfigReaderHook {
  ConfigFileReader reader = nullptr;
};

// Returns a reference, so the setter below assigns through it. It is null until a reader is set,
// and -c is refused until then.
ConfigFileReader& config_file_reader() { return synth_state<ConfigReaderHook>().reader; }

}  // namespace

void set_config_file_reader(ConfigFileReader reader) { config_file_reader() = reader; }

// Reads the integer at the start of the text and ignores what follows, so "5/10" gives 5. Text
// without leading digits gives 0, which is why callers that must tell the two apart test with
// is_integer_text first.
long leading_integer(const char* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    int d = *text - '0';
    // Tests before multiplying, since signed overflow is undefined. Once the value is LONG_MAX any
    // further digit keeps it there, so a huge number stays huge and fails the range checks instead
    // of wrapping into range.
    if (value > (LONG_MAX - d) / 10) {
      value = LONG_MAX;
    } else {
      value = value * 10 + d;
    }
  }
  return negative ? -value : value;
}

namespace {

// A decimal number with fraction; `ok` false when nothing could be read or it
// is not finite.
double decimal_number(const char* text, bool* ok) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  *ok = end != text && std::isfinite(v);
  return *ok ? v : 0.0;
}

int toggle(int value) { return value ? 0 : 1; }

// Stops at the terminating zero, which is not a space. The cast matters because isspace is
// undefined for a negative char.
const char* skip_blanks(const char* p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The whole text is an integer: blanks, a sign, at least one digit, blanks.
bool is_integer_text(const char* text) {
  const char* p = skip_blanks(text);
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return *skip_blanks(p) == '\0';
}

// The whole text is a decimal number (fraction allowed), optionally followed
// by one of the letters of `suffixes`.
bool is_decimal_text(const char* text, const char* suffixes = "") {
  char* end = nullptr;
  std::strtod(text, &end);
  // strtod also accepts words such as "inf" and "nan"; requiring the last character it read to be
  // a digit or a point refuses them, while "44." still passes.
  if (end == text || (!std::isdigit(static_cast<unsigned char>(*(end - 1))) && *(end - 1) != '.'))
    return false;
  // strchr would find the terminating zero in any suffix list, and end would then step past the
  // text, so the end is tested first.
  if (*end != '\0' && std::strchr(suffixes, *end) != nullptr) ++end;
  return *skip_blanks(end) == '\0';
}

// Returns 1 so that set_option can report and fail in a single statement.
int not_a_number(int letter, const char* text) {
  message(MSG_ERROR, LEVEL_NORMAL, "-%c: `%s' is not a number", letter, text);
  return 1;
}

int fail(const char* text) {
  message(MSG_ERROR, LEVEL_NORMAL, "%s", text);
  return 1;
}

// Replaces the backslash escapes of a -x text.
std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '\\') {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case '\0':
        // A lone backslash at the end is dropped. Returning here keeps the loop's ++p from moving
        // beyond the terminator.
        return out;
      case '0':
        // The zero byte becomes part of the string; code that later uses c_str() as plain C text
        // would see the string end here.
        out += '\0';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      default:
        // An unlisted escape stands for the character itself, which is how a doubled backslash
        // gives one backslash and \" gives a quote.
        out += *p;
        break;
    }
  }
  return out;
}

int set_noise_shaping(const char* text) {
  static constexpr int kTaps[5][4] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {-2, 1, 0, 0}, {3, -3, 1, 0}, {-4, 6, -4, 1}};
  // An empty argument gives a negative type here and is refused by the range test, so kTaps is
  // indexed with 0 to 4 only.
  int type = text[0] - '0';
  if (type < 0 || type > 4) return fail("-n argument range is 0 to 4");
  Settings& s = settings();
  s.noise_shap_type = type;
  for (int i = 0; i < 4; ++i) s.ns_tap[static_cast<size_t>(i)] = kTaps[type][i];
  return 0;
}

// The first letter selects the side and the rest, if present, is the delay in milliseconds:
// "l12.5" stores balance 1 and delay 12.5. The side is stored before the delay is looked at, so it
// stays changed even when the delay is refused.
int set_presence_balance(const char* text) {
  Settings& s = settings();
  switch (text[0]) {
    case 'r':
      s.presence_balance = 0;
      break;
    case 'l':
      s.presence_balance = 1;
      break;
    case 'b':
      s.presence_balance = 2;
      break;
    case 'c':
      s.presence_balance = -1;
      break;
    default:
      return fail("-b argument must be l, r, c, or b.");
  }
  // With the letter alone, the delay keeps its earlier value.
  if (text[1] == '\0') return 0;
  // A bad value stays stored: an unreadable one as 0; only a value that is
  // not finite (nan, inf) is never stored.
  char* end = nullptr;
  double delay = std::strtod(text + 1, &end);
  bool finite = std::isfinite(delay);
  if (end == text + 1) delay = 0.0;
  if (finite) s.presence_delay_msec = delay;
  if (end == text + 1 || !finite || delay < 0) return fail("Invalid -b parameter.");
  return 0;
}

// A k or m suffix multiplies by 1024 or 1048576 and allows a fraction: "1.5m" gives 1572864.
// Without a suffix the text is read as a whole number of bytes. Sizes too large for 32 bits are
// limited, not wrapped. set_option has already checked the form of the text, so ok is not looked
// at.
int set_cache_size(const char* text) {
  size_t n = std::strlen(text);
  char last = n ? text[n - 1] : '\0';
  bool ok = false;
  int32_t size;
  if (last == 'k' || last == 'K')
    size = saturate_int32(decimal_number(text, &ok) * 1024);
  else if (last == 'm' || last == 'M')
    size = saturate_int32(decimal_number(text, &ok) * 1048576);
  else
    size = static_cast<int32_t>(std::clamp<long>(leading_integer(text), INT32_MIN, INT32_MAX));
  settings().allocate_cache_size = size;
  return 0;
}

int set_output_rate(const char* text) {
  long n = leading_integer(text);
  // A value below 100 is taken as kHz and read again with its fraction: "44.1" first gives 44,
  // then 44.1 * 1000 + 0.5, which is stored as 44100. "48000" is used as it is.
  if (n < 100) {
    bool ok = false;
    n = saturate_int32(decimal_number(text, &ok) * 1000 + 0.5);
  }
  return set_range(&settings().output_rate, n, 4000, 65000, "Resampling frequency") ? 1 : 0;
}

int set_drum_channel_option(const char* text) {
  long n = leading_integer(text);
  Settings& s = settings();
  // This call also checks the range, so the one below cannot fail. The mask gets the channel's bit
  // for either sign: 10 sets bit 9 in both sets, -10 clears it in drumchannels but still sets it
  // in the mask, and 0 empties both.
  if (set_channel_flag(&s.drumchannels, n, "Drum channel")) return 1;
  set_channel_flag(&s.drumchannel_mask, n < 0 ? -n : n, "Drum channel");
  return 0;
}

}  // namespace

// Both ends are allowed. On failure the variable keeps its value and the result is -1, which the
// callers in set_option turn into 1.
int set_range(int* variable, long value, long low, long high, const char* label) {
  if (value < low || value > high) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s must be between %ld and %ld", label, low, high);
    return -1;
  }
  *variable = static_cast<int>(value);
  return 0;
}

// Channels are numbered from 1 for the user and from 0 in the set: 3 adds bit 2, -3 removes bit 2,
// and 0 empties the set. An out-of-range number leaves the set alone.
int set_channel_flag(ChannelSet* set, long n, const char* label) {
  if (n == 0) {
    *set = 0;
  } else if (n >= 1 && n <= MAX_CHANNELS) {
    *set |= channel_bit(static_cast<int>(n - 1));
  } else if (n <= -1 && n >= -MAX_CHANNELS) {
    *set &= ~channel_bit(static_cast<int>(-n - 1));
  } else {
    message(MSG_ERROR, LEVEL_NORMAL, "%s must be between 1 and %d, or between -1 and -%d, or 0",
            label, MAX_CHANNELS, MAX_CHANNELS);
    return -1;
  }
  return 0;
}

// The first character picks the output mode and the others modify its encoding from left to right,
// so a later letter overrides an earlier one: "1U" ends as U-law, "U1" as 16-bit linear.
int select_play_mode(const char* text) {
  PlayMode* mode = find_play_mode(static_cast<unsigned char>(text[0]));
  if (mode == nullptr || text[0] == '\0') {
    message(MSG_ERROR, LEVEL_NORMAL, "Playmode `%c' is not compiled in.", text[0]);
    return 1;
  }
  // Selected before the modifiers are read; after an unknown modifier the new mode and the changes
  // made so far remain.
  selected_play_mode() = mode;
  for (const char* p = text + 1; *p; ++p) {
    int& e = mode->encoding;
    switch (*p) {
      case 'U':
        // U-law, A-law and 16-bit exclude one another, so setting one of the three clears the
        // other two.
        e = (e | PE_ULAW) & ~(PE_16BIT | PE_ALAW);
        break;
      case 'A':
        e = (e | PE_ALAW) & ~(PE_16BIT | PE_ULAW);
        break;
      case '1':
        e = (e | PE_16BIT) & ~(PE_ULAW | PE_ALAW);
        break;
      case '8':
        e &= ~PE_16BIT;
        break;
      case 'l':
        e &= ~(PE_ULAW | PE_ALAW);
        break;
      case 'M':
        e |= PE_MONO;
        break;
      case 'S':
        e &= ~PE_MONO;
        break;
      case 's':
        e |= PE_SIGNED;
        break;
      case 'u':
        e &= ~PE_SIGNED;
        break;
      case 'x':
        // Flips the flag instead of setting it, so a second 'x' undoes the first.
        e ^= PE_BYTESWAP;
        break;
      default:
        message(MSG_ERROR, LEVEL_NORMAL, "Unknown format modifier `%c'", *p);
        return 1;
    }
  }
  return 0;
}

// Works like select_play_mode: the first character picks the interface, the rest adjust it. 'v'
// and 'q' step the verbosity by one each time, so "vvq" raises it by one in total.
int select_interface(const char* text) {
  // An empty argument never reaches the lookup and is reported as not compiled in.
  CtlInterface* ctl = text[0] ? find_ctl_interface(static_cast<unsigned char>(text[0])) : nullptr;
  if (ctl == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "Interface `%c' is not compiled in.", text[0]);
    return 1;
  }
  selected_ctl() = ctl;
  for (const char* p = text + 1; *p; ++p) {
    switch (*p) {
      case 'v':
        ++ctl->verbosity;
        break;
      case 'q':
        --ctl->verbosity;
        break;
      case 't':
        ctl->trace_playing = toggle(ctl->trace_playing);
        break;
      default:
        message(MSG_ERROR, LEVEL_NORMAL, "Unknown interface option `%c'", *p);
        return 1;
    }
  }
  return 0;
}

int select_wrd_tracer(const char* text) {
  WrdTracer* tracer = text[0] ? find_wrd_tracer(static_cast<unsigned char>(text[0])) : nullptr;
  if (tracer == nullptr) {
    message(MSG_ERROR, LEVEL_NORMAL, "WRD Tracer `%c' is not compiled in.", text[0]);
    return 1;
  }
  selected_wrd_tracer() = tracer;
  settings().wrdt_id = tracer->id;
  // The text after the letter is stored unread and unchecked.
  settings().wrdt_open_opts = text + 1;
  return 0;
}

// Works through the letters in one pass; for the simple switches, lower case turns on and upper
// case turns off. An illegal letter is reported and counted and the pass goes on, so the result is
// the number of errors and may exceed 1.
int set_extension_modes(const char* text) {
  Settings& s = settings();
  int errors = 0;
  // Takes p by reference and leaves it on the last digit, so that the outer loop's ++p lands on
  // the next letter. Masking after each digit keeps the low 7 bits without overflow: "300" goes 3,
  // 30, then 300 & 0x7F = 44.
  auto read_masked = [](const char*& p) {
    int v = 0;
    while (std::isdigit(static_cast<unsigned char>(p[1]))) {
      v = (v * 10 + (p[1] - '0')) & 0x7F;
      ++p;
    }
    return v;
  };
  // Looks one character ahead, because p is still on the mode letter.
  auto has_digits = [](const char* p) {
    return std::isdigit(static_cast<unsigned char>(p[1])) != 0;
  };
  for (const char* p = text; *p; ++p) {
    char c = *p;
    switch (c) {
      case 'w':
      case 'W':
        s.opt_modulation_wheel = c == 'w';
        break;
      case 'p':
      case 'P':
        s.opt_portamento = c == 'p';
        break;
      case 'v':
      case 'V':
        s.opt_nrpn_vibrato = c == 'v';
        break;
      case 'r':
      case 'R':
        s.opt_reverb_control = c == 'r';
        break;
      case 's':
      case 'S':
        s.opt_channel_pressure = c == 's';
        break;
      case 't':
      case 'T':
        s.opt_trace_text_meta_event = c == 't';
        break;
      case 'o':
      case 'O':
        s.opt_overlap_voice_allow = c == 'o';
        break;
      case 'c':
        // The number is optional: "c" alone stores 1 and "c64" stores 64. For 'b' and 'B' below,
        // the values without a number are 0 and -1.
        s.opt_chorus_control = has_digits(p) ? read_masked(p) : 1;
        break;
      case 'C':
        s.opt_chorus_control = 0;
        break;
      case 'b':
        s.default_tonebank = has_digits(p) ? read_masked(p) : 0;
        break;
      case 'B':
        s.special_tonebank = has_digits(p) ? read_masked(p) : -1;
        break;
      case 'm': {
        // Reads two characters, but the second only when the first is not the end of the text.
        // They are either gs, xg or gm, both letters in the same case, or two hex digits; "mgs"
        // and "m41" store the same value.
        char a = p[1];
        char b = a ? p[2] : '\0';
        int value;
        if ((a == 'g' && b == 's') || (a == 'G' && b == 'S')) {
          value = 0x41;
        } else if ((a == 'x' && b == 'g') || (a == 'X' && b == 'G')) {
          value = 0x43;
        } else if ((a == 'g' && b == 'm') || (a == 'G' && b == 'M')) {
          value = 0x7E;
        } else if (std::isxdigit(static_cast<unsigned char>(a)) &&
                   std::isxdigit(static_cast<unsigned char>(b))) {
          value = static_cast<int>(std::strtol(std::string{a, b}.c_str(), nullptr, 16));
        } else {
          message(MSG_ERROR, LEVEL_NORMAL, "-Em: Illegal value");
          ++errors;
          value = 0;
        }
        s.opt_default_mid = value;
        // The text ended inside the pair, so skipping two characters would step past the
        // terminator. The error has been counted already, because the terminator is not a hex
        // digit.
        if (a == '\0' || b == '\0') return errors;
        p += 2;
        break;
      }
      case 'x':
      case 'X':
        // Only a warning: it is not added to errors, so the option still succeeds.
        message(MSG_ERROR, LEVEL_NORMAL, "Warning: -E%c is obsoleted!!", c);
        break;
      default:
        message(MSG_ERROR, LEVEL_NORMAL, "-E: Illegal mode `%c'", c);
        ++errors;
        break;
    }
  }
  return errors;
}

// Like set_extension_modes, goes on after an illegal letter and returns how many there were.
int set_platform_modes(const char* text) {
  int errors = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == 'r') {
      settings().opt_rcpcv_dll = 1;
    } else if (*p == 'R') {
      settings().opt_rcpcv_dll = 0;
    } else {
      message(MSG_ERROR, LEVEL_NORMAL, "-w: Illegal mode `%c'", *p);
      ++errors;
    }
  }
  return errors;
}

// "5" gives every channel program 5; "5/10" changes channel 10 alone, at index 9. Both numbers are
// checked before anything is stored.
int set_default_program(const char* text) {
  long program = leading_integer(text);
  if (program < 0 || program > 127) return fail("Default program must be between 0 and 127");
  Settings& s = settings();
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) {
    s.default_program.fill(static_cast<int>(program));
    return 0;
  }
  long channel = leading_integer(slash + 1);
  if (channel < 1 || channel > MAX_CHANNELS) {
    message(MSG_ERROR, LEVEL_NORMAL, "Default program channel must be between 1 and %d",
            MAX_CHANNELS);
    return 1;
  }
  s.default_program[static_cast<size_t>(channel - 1)] = static_cast<int>(program);
  return 0;
}

// Returns 0 on success and nonzero on failure. A null argument is treated as empty text, so the
// helpers can read its first character without a test.
int set_option(int letter, const char* argument) {
  Settings& s = settings();
  const char* arg = argument ? argument : "";
  int n = 0;
  switch (letter) {
    case 'A':
      // Without this test a word such as "loud" would read as 0, which lies in the allowed range
      // and would silence the output.
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      return set_range(&s.amplification, leading_integer(arg), 0, 800, "Amplification") ? 1 : 0;
    case 'a':
      s.antialiasing_allowed = 1;
      return 0;
    case 'B':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      if (set_range(&n, leading_integer(arg), 0, 1000, "Buffer fragments")) return 1;
      s.buffer_fragments = n;
      return 0;
    case 'b':
      return set_presence_balance(arg);
    case 'C':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      return set_range(&s.control_ratio, leading_integer(arg), 1, 255, "Control ratio") ? 1 : 0;
    case 'c':
      if (config_file_reader() == nullptr) return fail("-c option is not supported");
      // The file is read at once, while the options are still being scanned. Only a file that was
      // read without error is recorded below.
      if (config_file_reader()(arg) != 0) return 1;
      s.config_file_read = true;
      s.config_files.emplace_back(arg);
      return 0;
    case 'D':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      return set_drum_channel_option(arg);
    case 'd':
      return fail("-d option is not supported");
    case 'E':
      return set_extension_modes(arg);
    case 'e':
      s.evil_priority = true;
      return 0;
    case 'F':
      s.adjust_panning_immediately = toggle(s.adjust_panning_immediately);
      return 0;
    case 'f':
      s.fast_decay = toggle(s.fast_decay);
      return 0;
    case 'g':
      return fail("-g option is not supported");
    case 'h':
      print_usage();
      std::fflush(stdout);
      // Does not return, so nothing falls into the next case.
      std::exit(0);
    case 'I': {
      // Splits at the first slash so that both parts can be checked as integers; "5/" is refused
      // because its second part is empty. set_default_program then reads the whole argument again.
      const char* slash = std::strchr(arg, '/');
      std::string program = slash ? std::string(arg, slash) : std::string(arg);
      if (!is_integer_text(program.c_str()) || (slash && !is_integer_text(slash + 1)))
        return not_a_number(letter, arg);
      return set_default_program(arg);
    }
    case 'i':
      if (select_interface(arg)) return 1;
      // -B accepts only 0 to 1000, so -1 shows that it has not set a number yet. A -B given before
      // -i is kept, and one given after it replaces the 3.
      if (s.buffer_fragments == -1 && selected_ctl()->trace_playing) s.buffer_fragments = 3;
      return 0;
    case 'j':
      s.opt_realtime_playing = toggle(s.opt_realtime_playing);
      return 0;
    case 'L':
      add_search_dir(arg);
      s.search_dir_given = true;
      return 0;
    case 'n':
      return set_noise_shaping(arg);
    case 'O':
      if (select_play_mode(arg) != 0) return 1;
      s.play_mode_given = true;
      return 0;
    case 'o':
      s.output_name = arg;
      s.output_name_given = true;
      return 0;
    case 'P':
      // Longer names are cut to their first 255 bytes without a message.
      s.default_patch_name = std::string(arg).substr(0, 255);
      return 0;
    case 'p':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      if (set_range(&n, leading_integer(arg), 1, 256, "Polyphony")) return 1;
      s.voices = n;
      return 0;
    case 'Q':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      return set_channel_flag(&s.quietchannels, leading_integer(arg), "Quiet channel") ? 1 : 0;
    case 'R':
      if (!is_integer_text(arg)) return not_a_number(letter, arg);
      if (set_range(&n, leading_integer(arg), 0, 3, "Modify Release")) return 1;
      // Stored one higher than given, 1 to 4, so that -R 0 is distinct from a stored 0.
      s.modify_release = n + 1;
      return 0;
    case 'r':
      s.do_reverb_flag = toggle(s.do_reverb_flag);
      return 0;
    case 'S':
      // Here a k or m may follow the number; -s below allows no suffix and tells kHz from Hz by
      // size.
      if (!is_decimal_text(arg, "kKmM")) return not_a_number(letter, arg);
      return set_cache_size(arg);
    case 's':
      if (!is_decimal_text(arg)) return not_a_number(letter, arg);
      return set_output_rate(arg);
    case 't':
      s.output_text_code = arg;
      return 0;
    case 'U':
      s.free_instruments_afterwards = 1;
      return 0;
    case 'W':
      return select_wrd_tracer(arg);
    case 'w':
      return set_platform_modes(arg);
    case 'x':
      // Only collected here, in the order given, with the escapes already replaced.
      s.config_strings.push_back(unescape(arg));
      return 0;
    default:
      // Also reached by the '?' that get_option returns after an error of its own, so that counts
      // as a failure too.
      return 1;
  }
}

namespace {

// The usage lines; the first line holding a '%' gets the version text, the
// second the program name.
const char* const kUsageLines[] = {
    "Ondalyre version %s",
    "  A software MIDI synthesizer and song player: renders Standard MIDI",
    "  Files, RCP and MOD songs with GUS patches and SoundFont banks, and",
    "  plays them on the audio device or writes WAVE, AIFF, Sun audio or",
    "  raw files.",
    "Usage:",
    "  %s [options] filename [...]",
    "",
    "",
    "Options:",
    "  -o file Output to another file (Use \"-\" for stdout)",
    "  -O mode Select output mode and format (see below for list)",
    "  -s f    Set sampling frequency to f (Hz or kHz)",
    "  -a      Enable the antialiasing filter",
    "  -n n    Enable the n th degree noiseshaping filter (n:0 to 4)",
    "  -f      Enable fast decay mode",
    "  -p n    Allow n-voice polyphony",
    "  -A n    Amplify volume by n percent (may cause clipping)",
    "  -C n    Set ratio of sampling and control frequencies",
    "  -S n    Cache size (0 means no cache)",
    "  -L dir  Append dir to search path",
    "  -c file Read extra configuration file",
    "  -I n    Use program n as the default",
    "  -P file Use patch file for all programs",
    "  -D n    Play drums on channel n",
    "  -Q n    Ignore channel n",
    "  -F      Enable fast panning",
    "  -U      Unload instruments from memory between MIDI files",
    "  -R n    Modify envelope release (pseudo reverb)",
    "               n=0 : Long slight release",
    "                 1 : Long loud release",
    "                 2 : Short release",
    "                 3 : No release",
    "  -b mode Set balance of presence panning:",
    "            mode=r : Right",
    "                 l : Left",
    "                 b : Both",
    "                 c : Center (default)",
    "  -r      Use reverb mode (toggle on/off)",
    "  -i mode Select user interface (see below for list)",
    "  -B n    Set number of buffer fragments",
    "  -e      Increase thread priority (evil) - be careful!",
    "  -h      Display this help message",
    "  -x \"configuration-string\"",
    "          Read configuration from command line argument",
    "  -j      Realtime load instrument (toggle on/off)",
    "  -t code Output text language code:",
    "              code=auto  : Auto conversion by `LANG' environment variable",
    "                           (UNIX only)",
    "                   ascii : Convert unreadable characters to '.'(0x2e)",
    "                   nocnv : No conversion",
    "                   euc   : EUC-japan",
    "                   jis   : JIS",
    "                   sjis  : shift JIS",
    "  -E mode Ondalyre synth extensional modes:",
    "              mode=w/W : Enable/Disable Modulation wheel.",
    "                   p/P : Enable/Disable Portamento.",
    "                   v/V : Enable/Disable NRPN Vibrato.",
    "                   r/R : Enable/Disable Reverb control.",
    "                   c/C : Enable/Disable Chorus control.",
    "                   s/S : Enable/Disable Channel pressure.",
    "                   x/X : Enable/Disable XG Bank select LSB",
    "                   t/T : Enable/Disable Trace Text Meta Event at playing",
    "                   o/O : Enable/Disable Overlapped voice",
    "                   m<HH>: Define default Manufacture ID <HH> in two hex",
    "                   b<n>: Use tone bank <n> as the default",
    "                   B<n>: Always use tone bank <n>",
    "              default: -E wpvRCSTo",
    "  -w mode Platform extensional modes:",
    "              mode=r/R : Enable/Disable rcpcv dll",
    "  -W mode Select WRD interface (see below for list)",
};
// Fails the build when a line is added or lost by accident, for example through a missing comma
// that joins two strings. Change the number together with the table.
static_assert(sizeof kUsageLines / sizeof kUsageLines[0] == 71);

const char* const kFormatModifierLines[] = {
    "   `8'    8-bit sample width",
    "   `1'    16-bit sample width",
    "   `U'    U-Law encoding",
    "   `A'    A-Law encoding",
    "   `l'    linear encoding",
    "   `M'    monophonic",
    "   `S'    stereo",
    "   `s'    signed output",
    "   `u'    unsigned output",
    "   `x'    byte-swapped output",
};

}  // namespace

void print_usage() {
  // The order must match the table: the version is for the first line with a '%', the program name
  // for the second.
  const char* format_args[2] = {ondalyre_version, settings().program_name.c_str()};
  int next_arg = 0;
  for (const char* line : kUsageLines) {
    // Such a line is used as a printf format, so it must hold exactly one %s. Once both arguments
    // are used up, lines are printed as they stand and a '%' in them is harmless.
    if (std::strchr(line, '%') != nullptr && next_arg < 2) {
      std::printf(line, format_args[next_arg++]);  // NOLINT: fixed formats above
      std::fputc('\n', stdout);
    } else {
      std::fputs(line, stdout);
      std::fputc('\n', stdout);
    }
  }
  std::fputs("\nAvailable WRD interfaces (-W option):\n", stdout);
  // These lists come from the registries at run time, so a newly registered tracer, output mode or
  // interface appears without a change here.
  for (const WrdTracer* t : wrd_tracer_list())
    std::printf("  -W%c     %s\n", t->id, t->name.c_str());
  std::fputs("\nAvailable output modes (-O option):\n", stdout);
  for (const PlayMode* m : play_mode_list())
    std::printf("  -O%c     %s\n", m->id_character, m->description.c_str());
  std::fputs("\nOutput format options (append to -O? option):\n", stdout);
  for (const char* line : kFormatModifierLines) std::printf("%s\n", line);
  std::fputs("\nAvailable interfaces (-i option):\n", stdout);
  for (const CtlInterface* c : ctl_interface_list())
    std::printf("  -i%c     %s\n", c->id_character, c->description.c_str());
  std::fputs("\nInterface options (append to -i? option):\n", stdout);
  std::fputs("   `v'    more verbose (cumulative)\n", stdout);
  std::fputs("   `q'    quieter (cumulative)\n", stdout);
  std::fputs("   `t'    trace playing\n", stdout);
  for (const CtlInterface* c : ctl_interface_list()) {
    const std::string keys = c->key_help();
    // An interface that returns no key help gets no heading.
    if (keys.empty()) continue;
    std::printf("\nKeys while playing (-i%c):\n", c->id_character);
    std::fputs(keys.c_str(), stdout);
  }
  std::fputs("\nLong options:\n", stdout);
  std::fputs("  --help      Display this help message\n", stdout);
  std::fputs("  --version   Display the version\n", stdout);
  std::printf("  --jobs n    Render n songs at once (1 to %d)\n", MAX_JOBS);
  std::fputs("  --out-dir dir  Write each song to a file of its own in dir\n", stdout);
  std::fputs("  --list file    Read song names from file, one a line (- for stdin)\n", stdout);
  std::fputs("  --manifest file  With --out-dir: a JSON line per song\n", stdout);
  std::fputs("  --resume       With --manifest: pass by the songs already done\n", stdout);
  std::fputs("  --shard k/n    With --out-dir: only the k-th of n parts of the songs\n", stdout);
  std::fputs("  --stems channel|program  With --out-dir: a file per channel or program too\n",
             stdout);
  std::fputs("  --output file, --output-mode mode, --rate f, --voices n,\n", stdout);
  std::fputs("  --amplification n, --config file\n", stdout);
  std::fputs("              The same as -o, -O, -s, -p, -A and -c (--name=value also)\n", stdout);
  std::fputs("  --          No options after this word; bank names may still follow\n", stdout);
}

}  // namespace ondalyre
