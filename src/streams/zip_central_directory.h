#pragma once
// The central directory at the end of a ZIP file: the sizes of members whose
// local headers leave them to a data descriptor after the data (general
// purpose flag bit 3, what archivers writing to a pipe do). Read only from a
// stream that can seek.

#include <cstdint>
#include <string>
#include <vector>

#include "streams/url_stream.h"

namespace ondalyre {

// Signatures of the central directory's headers and of its end record.
constexpr uint32_t ZIP_CENTRAL_HEADER = 0x02014B50;
constexpr uint32_t ZIP_END_RECORD = 0x06054B50;

struct ZipCentralEntry {
  std::string name;
  uint32_t compsize = 0;
  uint32_t origsize = 0;
  bool taken = false;  // matched with a local header already
};

// The entries of the central directory, found through the end record in
// the last 64 KiB of the stream; empty when there is none or the stream
// cannot seek. The stream is put back where it was.
std::vector<ZipCentralEntry> read_zip_central_directory(UrlStream* stream);

// The first entry of that name not taken yet, now taken; null when none.
ZipCentralEntry* take_zip_central_entry(std::vector<ZipCentralEntry>& entries,
                                        const std::string& name);

}  // namespace ondalyre
