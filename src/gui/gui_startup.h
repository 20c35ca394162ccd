#pragma once
// The start thread's body: the program's start-up sequence with the GUI's
// interface as the only interface of the registry, the configuration file
// the INI settings name, and the INI step after the configuration file; then
// the command line's songs go to the playlist and the player loop runs until
// the player quits. Returns the start-up's status. As in the terminal
// program, the built-in polyphony is 256 voices and .sf2/.sf3 names before
// the songs are SoundFonts for the run.
//
// A setting the command line's options give holds for this run over the INI
// file's, and the file keeps its own value of it (or the value without the
// options when it has none). The output chosen on the
// command line or by the configuration file (-O, and -o, -s, -B) holds for
// this run even when the INI file names another, and the INI file does not
// take it over: `ondagui -Ow -o x.wav song.mid` writes a file once, and a
// later `ondagui song.mid` plays on the output the INI file names.

namespace ondalyre {

int run_gui_startup(int argc, char** argv);

}  // namespace ondalyre
