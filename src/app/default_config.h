#pragma once
// Where a program finds its configuration and its instrument bank.
//
// The configuration file is the first `ondalyre.cfg` that exists in the
// program's directory, in $XDG_CONFIG_HOME/ondalyre (~/.config/ondalyre when
// unset) and in /etc/ondalyre. When none exists, the built-in configuration
// below is read: it names the bank the build makes, found relative to the
// program (beside it in the build tree, ../share/ondalyre once installed), so
// a copied or installed tree sounds without any file of its own.

#include <filesystem>
#include <string>

namespace ondalyre {

// The directory of the running program (empty when it cannot be told).
std::filesystem::path program_directory();

// The first configuration file that exists, searched from `program_dir`;
// empty when there is none.
std::string find_config_file(const std::filesystem::path& program_dir);

// The bank built with the programs: `program_dir`/ondalyre.sf2, else
// `program_dir`/../share/ondalyre/ondalyre.sf2; empty when neither exists.
std::filesystem::path find_bundled_bank(const std::filesystem::path& program_dir);

// The configuration text compiled into the programs; its names are looked up
// on the search path, to which the bank's directory is added first.
extern const char* const BUILTIN_CONFIGURATION;

// Adds the bank's directory to the search path and reads the built-in
// configuration; returns the bank, empty (and nothing read) when there is none.
std::filesystem::path read_builtin_configuration(const std::filesystem::path& program_dir);

}  // namespace ondalyre
