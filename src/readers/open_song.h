#pragma once
// Opening a song file: the ordinary search-path open, then, when the user
// enabled the external RCP converter (`opt_rcpcv_dll`, option -w r) and its
// library can be loaded, RCP-family files are converted to Standard MIDI File
// bytes in memory so that the SMF reader reads them.

#include <cstddef>
#include <string>

#include "streams/file_open.h"

namespace ondalyre {

// File handle or null. Fails only when open_file fails or when a failed
// conversion could not keep the file's bytes in memory.
OpenedFilePtr open_song_file(const std::string& name, bool decompress, int noise_mode);

// The conversion step on an open handle: 0 (the stream may now hold converted
// bytes or the file's own bytes in memory) or -1.
int convert_rcp(OpenedFile& file, const std::string& name);

// Name of the converter library (default "librcpcv.so"); tests point it at
// their stand-in.
std::string& rcpcv_library_name();

// RCP kinds by name (extension) and by content (magic); 0 when none matches.
int rcp_kind_by_name(const std::string& name);
int rcp_kind_by_content(const unsigned char* data, size_t size);

}  // namespace ondalyre
