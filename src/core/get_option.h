#pragma once
// The command-line option scanner. Each call returns the next option letter,
// -1 at the end of the options, or '?' for a letter not in the option string
// or a missing argument. A letter followed by ':' in the option string takes
// an argument: the rest of the word, or else the next word. Letters without
// arguments may be grouped (-af). "--" is consumed and ends the options; a
// lone "-" (standard input) and any other word not starting with '-' end them
// and stay unread.
//
// State is process-wide (option_state()); reset_get_option() starts over.

namespace ondalyre {

struct OptionState {
  int option_index = 1;                   // next word to read
  int position = 0;                       // inside the current word; 0 = at its start
  const char* option_argument = nullptr;  // argument of the last letter, or null
  bool print_errors = true;               // errors go to standard error
  bool ended = false;                     // "--" was read: no more options
};

OptionState& option_state();
void reset_get_option();

int get_option(int argc, char* const* argv, const char* option_string);

}  // namespace ondalyre
