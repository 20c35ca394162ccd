#pragma once
// Applying options to the settings variables: one letter and its argument text
// (or null) at a time. The command line and the configuration file's `opt`
// command both use set_option. A failure gives its message first and returns
// the number of errors (1, or the count of bad letters for -E and -w); 0 is
// success. A failure leaves the variable concerned unchanged unless said
// otherwise below.

#include <cstdint>

#include "core/settings.h"

namespace ondalyre {

// The option letters of the program; a letter followed by ':' takes an
// argument.
extern const char* const OPTION_STRING;

int set_option(int letter, const char* argument);

// The reader to which -c hands its file: the configuration reader, which
// lives above the settings, so the program installs it before the first
// option. It returns 0 when the file was read without errors. Without a
// reader -c is refused.
using ConfigFileReader = int (*)(const char* name);
void set_config_file_reader(ConfigFileReader reader);

// Prints the usage text and the registry lists to standard output.
void print_usage();

// Stores value into *variable when low <= value <= high; otherwise
// "%s must be between %ld and %ld" and -1.
int set_range(int* variable, long value, long low, long high, const char* label);

// n = 0 empties the set, 1..32 adds channel n, -1..-32 removes channel -n;
// anything else gives its message and -1.
int set_channel_flag(ChannelSet* set, long n, const char* label);

// The sub-grammars; each returns 0 or the error count.
int select_play_mode(const char* text);
int select_interface(const char* text);
int select_wrd_tracer(const char* text);
int set_extension_modes(const char* text);
int set_platform_modes(const char* text);
int set_default_program(const char* text);

// The leading-integer rule: leading blanks and a sign, digits; the rest is
// ignored; no digits gives 0. Saturates instead of overflowing.
long leading_integer(const char* text);

}  // namespace ondalyre
