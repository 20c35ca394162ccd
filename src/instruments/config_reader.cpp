// The configuration file reader.
//
// Lines are read into a 1024-byte buffer (a longer physical line is read as
// several lines); a leading "#extension" marks an extension line whose
// unknown commands are ignored instead of being errors. Each file keeps its
// own current bank, line counter and error count; ten errors end the file.

#include "instruments/config_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/settings.h"
#include "core/synth.h"
#include "instruments/soundfont.h"
#include "instruments/tone_banks.h"
#include "output/ctl_interface.h"
#include "streams/file_open.h"
#include "streams/url_stream.h"

namespace ondalyre {

namespace {

// Reads configuration text line by line and applies it to the tone banks, drum sets, SoundFont
// list, program maps and settings. parse_config_file opens the source and hands it to a
// ConfigReader, whose parse_line splits each line into words and passes them to the handler for
// the first word. Lines that start with a number fill an element of the bank chosen by the last
// `bank` or `drumset` line. Handlers report errors and let reading go on; only a result of 2, a
// source loop, unwinds through all nested files at once.
constexpr int kLineBuffer = 1024;
// Words past this count are dropped without an error.
constexpr size_t kMaxWords = 130;
constexpr size_t kDefaultPatchLimit = 255;
constexpr char kTextSourceName[] = "(configuration)";

// Kept outside ConfigReader because each nested file gets a reader of its own, while the depth
// must count across all of them.
struct SourceNesting {
  int depth = 0;
};

int& source_depth() { return synth_state<SourceNesting>().depth; }

using Words = std::vector<std::string>;

// This set and the one in is_word_separator differ: vertical tab and form feed count only here,
// 0xA0 only there.
bool is_comment_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Takes an unsigned char because a signed one would hold 0xA0 as a negative value and never
// compare equal.
bool is_word_separator(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0;
}
// Tells a real 0 from text that number() turns into 0. A sign fails the test, so "-5" is refused
// where this is required.
bool starts_with_digit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Leading-integer rule: blanks and a sign, then digits. The magnitude
// saturates at 10^9, so that every value fits an int and `progbase` plus or
// minus any other number (messages, font rules, bank labels) cannot overflow.
constexpr long kNumberLimit = 1000000000L;
// Stops at the first non-digit: "12abc" gives 12, and "abc" gives 0.
long number(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), kNumberLimit);
  return negative ? -value : value;
}

// Words end at blanks, so a comment in the file writes commas for its spaces: "Grand,Piano"
// becomes "Grand Piano".
std::string commas_to_spaces(std::string text) {
  for (char& c : text) {
    if (c == ',') c = ' ';
  }
  return text;
}

// Cuts the comment off and splits the rest into words.
Words split_line(std::string text) {
  size_t hash = text.find('#');
  if (hash != std::string::npos) {
    // A # inside a word belongs to the word: "C#4" stays whole, while "C #4" and "C# 4" are cut at
    // the #.
    bool comment = hash == 0 || is_comment_space(text[hash - 1]) ||
                   (hash + 1 < text.size() && is_comment_space(text[hash + 1]));
    if (comment) text.resize(hash);
  }
  Words words;
  size_t i = 0;
  while (i < text.size() && words.size() < kMaxWords) {
    while (i < text.size() && is_word_separator(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !is_word_separator(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text, start, i - start);
  }
  return words;
}

// The target of plain program lines. `bank` stays null until a `bank` or `drumset` line with
// nothing after the number selects one.
struct CurrentBank {
  ToneBank* bank = nullptr;
  int number = 0;
  bool is_drum = false;
};

class ConfigReader {
 public:
  // The name is not copied and must outlive the reader; it is used in messages.
  explicit ConfigReader(const char* name) : name_(name) {}

  // 0, 1 or 2 as parse_config_file returns.
  int read(OpenedFile* file) {
    char buffer[kLineBuffer];
    UrlStream* stream = file->stream.get();
    for (;;) {
      // Cleared before every read, not once per file: a nested open that
      // failed (`source`, `opt -c`) must not pass for a read error here.
      errno = 0;
      if (stream_gets(stream, buffer, kLineBuffer) == nullptr) break;
      // Counts buffer reads, so a physical line longer than the buffer advances it more than once.
      ++line_;
      int result = parse_line(buffer);
      if (result == 2) return 2;
      if (gave_up_) return 1;
    }
    // Reached only when a read returned nothing: errno tells a failed read from the plain end of
    // the file.
    if (errno != 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "Can't read %s: %s", name_, std::strerror(errno));
      ++errors_;
    }
    return errors_ > 0 ? 1 : 0;
  }

 private:
  // Counts errors; at the limit, gives up the file.
  void count_errors(int n) {
    errors_ += n;
    // The gave_up_ test keeps the message to one, however many errors follow.
    if (errors_ >= CONFIG_MAX_ERRORS && !gave_up_) {
      message(MSG_ERROR, LEVEL_NORMAL, "Too many errors... Give up read %s", name_);
      gave_up_ = true;
    }
  }

  // Adds the file name and line number in front of `format`, whose own arguments follow those two,
  // and counts one error. It returns nothing, which is why handlers write `return error(...), 0`:
  // the error is counted and reading continues.
  template <typename... Args>
  void error(const char* format, Args... args) {
    std::string full = std::string("%s: line %d: ") + format;
    message(MSG_ERROR, LEVEL_NORMAL, full.c_str(), name_, line_, args...);
    count_errors(1);
  }

  // Returns 0 to go on or 2 for a source loop; ordinary errors show only in the error count.
  int parse_line(const char* raw) {
    std::string text = raw;
    bool extension = false;
    // Must happen before split_line, which would take the leading # for a comment and drop the
    // line. "#extension comm 3 x" is then handled like "comm 3 x".
    if (text.compare(0, 10, "#extension") == 0) {
      text.erase(0, 10);
      extension = true;
    }
    Words w = split_line(std::move(text));
    if (w.empty()) return 0;
    const std::string& command = w[0];
    if (command == "comm") return slot_text(w, "comm");
    if (command == "timeout") return slot_text(w, "timeout");
    if (command == "copydrumset") return copy(w, true);
    if (command == "copybank") return copy(w, false);
    // Accepted so that files using them still load; the value is not stored.
    if (command == "HTTPproxy" || command == "FTPproxy") {
      if (w.size() < 2) error("No proxy name given");
      return 0;
    }
    if (command == "mailaddr") return mailaddr(w);
    if (command == "opt") return opt(w);
    if (command == "undef") return undef(w);
    if (command == "altassign") return altassign(w);
    if (command == "soundfont") return soundfont(w);
    if (command == "font") return font(w);
    if (command == "progbase") {
      if (w.size() < 2 || !starts_with_digit(w[1])) {
        error("syntax error");
      } else {
        // Takes effect from the next line on: numbers already read were shifted by the old base
        // and stay as they are.
        instrument_tables().progbase = static_cast<int>(number(w[1]));
      }
      return 0;
    }
    if (command == "map") return map(w);
    if (command == "dir") {
      if (w.size() < 2) error("No directory given");
      for (size_t i = 1; i < w.size(); ++i) add_search_dir(w[i].c_str());
      return 0;
    }
    if (command == "source") return source(w);
    if (command == "default") {
      if (w.size() != 2) {
        error("Must specify exactly one patch name");
      } else {
        settings().default_patch_name = w[1].substr(0, kDefaultPatchLimit);
      }
      return 0;
    }
    if (command == "drumset") return drumset(w);
    if (command == "bank") return bank(w);
    // What matches no command is either a program line or an error.
    return program_line(w, extension);
  }

  // `comm n text` and `timeout n value`.
  int slot_text(const Words& w, const char* what) {
    // Exactly three words, so text with spaces must be written with commas.
    if (w.size() != 3) return error("syntax error"), 0;
    if (current_.bank == nullptr)
      return error("Must specify tone bank or drum set before assignment"), 0;
    long n = number(w[1]);
    // Tested before the cast-free index into the 128 elements below.
    if (n < 0 || n > 127) return error("extension %s must be between 0 and 127", what), 0;
    BankSlot& slot = current_.bank->tone[n];
    if (std::strcmp(what, "comm") == 0) {
      slot.comment = commas_to_spaces(w[2]);
    } else {
      slot.timeout = static_cast<int8_t>(number(w[2]));
    }
    return 0;
  }

  // Copies the named elements of bank n over the current bank. Elements without a name are
  // skipped, so what the current bank has there stays, and a source bank that does not exist
  // changes nothing.
  int copy(const Words& w, bool from_drum) {
    const char* what = from_drum ? "copydrumset" : "copybank";
    if (w.size() < 2) return error("No %s number given", what), 0;
    long n = number(w[1]);
    if (n < 0 || n > 127) return error("extension %s must be between 0 and 127", what), 0;
    if (current_.bank == nullptr)
      return error("Must specify tone bank or drum set before assignment"), 0;
    const ToneBank* from = find_bank(from_drum, static_cast<int>(n));
    if (from == nullptr) return 0;
    for (int i = 0; i < 128; ++i) {
      const BankSlot& source_slot = from->tone[i];
      if (source_slot.name.empty()) continue;
      BankSlot& slot = current_.bank->tone[i];
      // Copying a bank onto itself must not clear the instruments it has loaded.
      if (&slot == &source_slot) continue;
      slot = source_slot;
      // The copy takes the settings but loads its own instrument, so two slots do not share one
      // through this pointer.
      slot.instrument = nullptr;
    }
    return 0;
  }

  // Checks the form only; nothing is stored, and a bad address is a warning that does not count
  // towards the error limit.
  int mailaddr(const Words& w) {
    if (w.size() < 2) return error("No mail address given"), 0;
    if (w[1].find('@') == std::string::npos) {
      message(MSG_WARNING, LEVEL_NOISY, "%s: line %d: Warning: Mail address %s is not valid", name_,
              line_, w[1].c_str());
    }
    return 0;
  }

  // The letter may come with or without a dash. For an option X that takes an argument, "opt
  // -Xval" and "opt -X val" both pass "val"; for one that takes none, the argument is empty and a
  // third word is ignored.
  int opt(const Words& w) {
    if (w.size() != 2 && w.size() != 3) return error("Syntax error"), 0;
    const char* word = w[1].c_str();
    if (*word == '-') ++word;
    const int letter = static_cast<unsigned char>(*word);
    std::string argument;
    // strchr would find a 0 letter at the table's terminator, where in_table[1] lies past the end,
    // and a ':' letter at an argument mark, so both are kept out.
    const char* in_table =
        letter != 0 && letter != ':' ? std::strchr(OPTION_STRING, letter) : nullptr;
    if (in_table != nullptr && in_table[1] == ':') {
      argument = w.size() == 2 ? std::string(word + 1) : w[2];
    }
    // An option may read a configuration file itself (-c): it nests like
    // `source`, so that a file naming itself ends at the depth limit too.
    ++source_depth();
    int failed = set_option(letter, argument.c_str());
    --source_depth();
    if (failed != 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: line %d: Invalid command line option", name_, line_);
      // A positive result is taken as a number of errors; any other failure counts as one.
      count_errors(failed > 0 ? failed : 1);
    }
    return 0;
  }

  // An empty name makes the element unmapped for the loader. The other options may stay, since
  // set_patch resets them on the next assignment.
  int undef(const Words& w) {
    if (w.size() < 2) return error("No undef number given"), 0;
    long n = number(w[1]);
    if (n < 0 || n > 127) return error("extension undef must be between 0 and 127"), 0;
    if (current_.bank == nullptr)
      return error("Must specify tone bank or drum set before assignment"), 0;
    BankSlot& slot = current_.bank->tone[n];
    slot.name.clear();
    slot.comment.clear();
    return 0;
  }

  int altassign(const Words& w) {
    if (current_.bank == nullptr)
      return error("Must specify tone bank or drum set before altassign"), 0;
    if (w.size() < 2) return error("No alternate assignment"), 0;
    if (!current_.is_drum) {
      message(MSG_WARNING, LEVEL_NORMAL, "%s: line %d: Warning: Not a drumset altassign (ignored)",
              name_, line_);
      return 0;
    }
    // The command word is left out, so only the note words are passed on.
    add_alternate_assign(current_.bank->alternate_assign,
                         std::span<const std::string>(w).subspan(1));
    return 0;
  }

  // -1 stands for an option that was not given. `remove` acts at once and ends the line. A
  // malformed option stops the scan, yet the font is still registered with the values read before
  // it.
  int soundfont(const Words& w) {
    if (w.size() < 2) return error("No soundfont file given"), 0;
    int order = -1, cutoff = -1, reso = -1, amp = -1;
    for (size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "remove") {
        unregister_soundfont(w[1].c_str());
        return 0;
      }
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) {
        error("bad patch option %s", w[i].c_str());
        break;
      }
      std::string key = w[i].substr(0, eq);
      std::string value = w[i].substr(eq + 1);
      int* target = key == "order"    ? &order
                    : key == "cutoff" ? &cutoff
                    : key == "reso"   ? &reso
                                      : nullptr;
      if (target != nullptr) {
        if (!starts_with_digit(value)) {
          error("%s must be a digit", key.c_str());
          break;
        }
        *target = static_cast<int>(number(value));
      } else if (key == "amp") {
        amp = static_cast<int>(number(value));
      }
    }
    register_soundfont(w[1].c_str(), order, cutoff, reso, amp);
    return 0;
  }

  int font(const Words& w) {
    if (w.size() < 2) return error("no font command"), 0;
    const int progbase = instrument_tables().progbase;
    // A missing word becomes -1, not shifted by progbase. With progbase 1, "font exclude 0 5 60"
    // gives bank 0, preset 4, key 60, while "font exclude 0" gives 0, -1, -1.
    auto optional_number = [&](size_t i, int offset) {
      return i < w.size() ? static_cast<int>(number(w[i])) - offset : -1;
    };
    if (w[1] == "exclude") {
      if (w.size() < 3) return error("No bank/preset/key is given"), 0;
      int bank = static_cast<int>(number(w[2]));
      if (add_exclude_rule(bank, optional_number(3, progbase), optional_number(4, 0)) != 0) {
        error("No soundfont is given");
      }
    } else if (w[1] == "order") {
      if (w.size() < 4) return error("No order/bank is given"), 0;
      int order = static_cast<int>(number(w[2]));
      int bank = static_cast<int>(number(w[3]));
      // The file gives the order before the bank, the call takes it last: "font order 2 0 5" with
      // progbase 1 passes bank 0, preset 4, key -1, order 2.
      if (add_order_rule(bank, optional_number(4, progbase), optional_number(5, 0), order) != 0) {
        error("No soundfont is given");
      }
    }
    return 0;
  }

  int map(const Words& w) {
    if (w.size() != 6) return error("syntax error"), 0;
    int m = map_number_from_name(w[1]);
    if (m < 0) return error("Invalid map name: %s", w[1].c_str()), 0;
    const long progbase = instrument_tables().progbase;
    long from_bank = number(w[2]), from_program = number(w[3]);
    long to_bank = number(w[4]), to_program = number(w[5]);
    // progbase applies to the drum set number on drum maps and to the program on tone maps. With
    // progbase 1, the numbers "1 38 2 40" on a drum map become 0, 38, 1, 40; on a tone map "0 1 8
    // 5" becomes 0, 0, 8, 4. The range test has to follow the shift.
    if (is_drum_map(m)) {
      from_bank -= progbase;
      to_bank -= progbase;
    } else {
      from_program -= progbase;
      to_program -= progbase;
    }
    for (long v : {from_bank, from_program, to_bank, to_program}) {
      if (v < 0 || v > 127) return error("Invalid parameter"), 0;
    }
    set_program_map(m, static_cast<int>(from_bank), static_cast<int>(from_program),
                    static_cast<int>(to_bank), static_cast<int>(to_program));
    return 0;
  }

  // The files are read in order until this file has given up.
  int source(const Words& w) {
    if (w.size() < 2) return error("No file name given"), 0;
    for (size_t i = 1; i < w.size() && !gave_up_; ++i) {
      ++source_depth();
      int result = parse_config_file(w[i].c_str(), 0);
      --source_depth();
      // A loop must end the outer files as well, so 2 is passed up instead of being counted.
      if (result == 2) return 2;
      // A file with errors counts once here, however many it had itself.
      if (result == 1) count_errors(1);
    }
    return 0;
  }

  // Two forms: "drumset n" selects the set for the lines that follow, and "drumset n note patch
  // ..." fills one element and leaves the selection alone. progbase shifts the set number but not
  // the note: with progbase 1, "drumset 1 38 snare" fills element 38 of set 0.
  int drumset(const Words& w) {
    if (w.size() < 2) return error("No drum set number given"), 0;
    const int progbase = instrument_tables().progbase;
    long d = number(w[1]) - progbase;
    if (d < 0 || d > 127)
      return error("Drum set must be between %d and %d", progbase, progbase + 127), 0;
    ToneBank& set = alloc_instrument_bank(true, static_cast<int>(d));
    if (w.size() == 2) {
      current_ = CurrentBank{&set, static_cast<int>(d), true};
      return 0;
    }
    if (w.size() < 4 || !starts_with_digit(w[2])) return error("syntax error"), 0;
    long note = number(w[2]);
    if (note < 0 || note > 127) return error("Drum number must be between 0 and 127"), 0;
    set_patch(set, static_cast<int>(note), w[3], w, 4);
    return 0;
  }

  // Has the same two forms as drumset, but progbase shifts the program and not the bank: with
  // progbase 1, "bank 8 5 piano" fills element 4 of bank 8.
  int bank(const Words& w) {
    if (w.size() < 2) return error("No bank number given"), 0;
    long n = number(w[1]);
    if (n < 0 || n > 127) return error("Tone bank must be between 0 and 127"), 0;
    ToneBank& tone_bank = alloc_instrument_bank(false, static_cast<int>(n));
    if (w.size() == 2) {
      current_ = CurrentBank{&tone_bank, static_cast<int>(n), false};
      return 0;
    }
    if (w.size() < 4 || !starts_with_digit(w[2])) return error("syntax error"), 0;
    const int progbase = instrument_tables().progbase;
    long p = number(w[2]) - progbase;
    if (p < 0 || p > 127)
      return error("Program must be between %d and %d", progbase, progbase + 127), 0;
    set_patch(tone_bank, static_cast<int>(p), w[3], w, 4);
    return 0;
  }

  // Handles whatever parse_line did not recognise. An unknown word is an error, except on an
  // extension line, where it is skipped.
  int program_line(const Words& w, bool extension) {
    if (w.size() < 2 || !starts_with_digit(w[0])) {
      if (!extension) error("syntax error");
      return 0;
    }
    const int progbase = instrument_tables().progbase;
    long k = number(w[0]);
    // Drum notes are not shifted by progbase, melodic programs are.
    if (current_.bank != nullptr && !current_.is_drum) k -= progbase;
    if (k < 0 || k > 127) {
      if (current_.bank != nullptr && current_.is_drum) {
        error("Drum number must be between 0 and 127");
      } else {
        error("Program must be between %d and %d", progbase, progbase + 127);
      }
      return 0;
    }
    if (current_.bank == nullptr)
      return error("Must specify tone bank or drum set before assignment"), 0;
    set_patch(*current_.bank, static_cast<int>(k), w[1], w, 2);
    return 0;
  }

  // Assigns a patch and its options to one element; one error on failure.
  void set_patch(ToneBank& bank, int element, const std::string& patch, const Words& w,
                 size_t first_option) {
    BankSlot& slot = bank.tone[element];
    slot.name = patch;
    // -1 marks an option as not given, which lets load_bank_element choose the default for a drum
    // or a melodic program. Resetting all of them keeps options of an earlier assignment from
    // leaking into this one.
    slot.amp = -1;
    slot.note = -1;
    slot.pan = -1;
    slot.strip_loop = -1;
    slot.strip_envelope = -1;
    slot.strip_tail = -1;
    for (size_t i = first_option; i < w.size(); ++i) {
      // The first bad option ends the line; the patch name and the options before it stay in
      // force.
      if (!apply_patch_option(slot, w[i])) break;
    }
    // Done after the options, so a `comm=` here or an earlier `comm` line wins over the patch
    // name.
    if (slot.comment.empty()) slot.comment = patch;
  }

  // Applies one key=value word to the slot; false means an error has been reported and counted.
  bool apply_patch_option(BankSlot& slot, const std::string& word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) return error("bad patch option %s", word.c_str()), false;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    if (key == "amp") {
      long amp = number(value);
      // The digit test is needed because number() would turn "abc" into a valid 0.
      if (!starts_with_digit(value) || amp < 0 || amp > 800) {
        return error("amplification must be between 0 and %d", 800), false;
      }
      slot.amp = static_cast<int16_t>(amp);
    } else if (key == "note") {
      long note = number(value);
      if (!starts_with_digit(value) || note < 0 || note > 127) {
        return error("note must be between 0 and 127"), false;
      }
      slot.note = static_cast<int8_t>(note);
    } else if (key == "pan") {
      long pan;
      if (value == "center") {
        pan = 64;
      } else if (value == "left") {
        pan = 0;
      } else if (value == "right") {
        pan = 127;
      } else {
        // A numeric pan must start like a number: "abc" is no pan at all.
        bool numeric =
            starts_with_digit(value) || (!value.empty() && (value[0] == '-' || value[0] == '+'));
        // Scales -100..100 to 0..127 in integer steps: -100 gives 0, 0 gives 63, 100 gives 20000 /
        // 157 = 127. 101 gives 128 and is refused. The word "center" is 64.
        pan = (number(value) + 100) * 100 / 157;
        if (!numeric || pan < 0 || pan > 127) {
          return error("panning must be left, right, center, or between -100 and 100"), false;
        }
      }
      slot.pan = static_cast<int8_t>(pan);
    } else if (key == "keep") {
      // `keep` stores 0 and `strip` stores 1, both distinct from the -1 of an option not given; so
      // `keep=loop` on a drum overrides the drum default of stripping.
      if (value == "env") {
        slot.strip_envelope = 0;
      } else if (value == "loop") {
        slot.strip_loop = 0;
      } else {
        return error("keep must be env or loop"), false;
      }
    } else if (key == "strip") {
      if (value == "env") {
        slot.strip_envelope = 1;
      } else if (value == "loop") {
        slot.strip_loop = 1;
      } else if (value == "tail") {
        slot.strip_tail = 1;
      } else {
        return error("strip must be env, loop, or tail"), false;
      }
    } else if (key == "comm") {
      slot.comment = commas_to_spaces(value);
    } else {
      return error("bad patch option %s", key.c_str()), false;
    }
    return true;
  }

  const char* name_;
  int line_ = 0;
  int errors_ = 0;
  // Once set, read() returns 1 after the current line, and `source` opens no further files.
  bool gave_up_ = false;
  // Starts out empty for each file: a sourced file does not inherit the selected bank and cannot
  // change its parent's.
  CurrentBank current_;
};

}  // namespace

// 0 outside any `source` or `opt` line, one more for each level of nesting.
int config_source_depth() { return source_depth(); }

int read_config_option_file(const char* name) { return parse_config_file(name, 0); }

// Returns 0 for a clean read, 1 for an unopened source or counted errors, and 2 for a probable
// loop. With text_flag set, `name` is the configuration text itself and not a file name.
int parse_config_file(const char* name, int text_flag) {
  // Tested before opening, so a file that sources itself ends here. The depth is raised by the
  // `source` and `opt` handlers, not by this function.
  if (source_depth() > CONFIG_MAX_SOURCE_DEPTH) {
    message(MSG_ERROR, LEVEL_NORMAL, "Probable source loop in configuration files");
    return 2;
  }
  if (name == nullptr) return 1;
  OpenedFilePtr file = text_flag ? open_text_file(name, static_cast<long>(std::strlen(name)), 2)
                                 : open_file(name, true, 2);
  if (!file) return 1;
  // Messages on inline text show a fixed label, as `name` would put the whole text into them.
  ConfigReader reader(text_flag ? kTextSourceName : name);
  int result = reader.read(file.get());
  close_file(std::move(file));
  return result;
}

}  // namespace ondalyre
