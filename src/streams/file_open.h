#pragma once
// Opening files by name: the search path, the archive step, ".gz"
// decompression and the noise modes; plus the file operations the readers use.
//
// Noise modes: 0 silent; 1 report attempts and real errors; 2 also report that
// the file was not found. Paths use "/"; a name starting with "/", "file:" or
// "mime:" is not searched for in the search path.

#include <memory>
#include <string>
#include <vector>

#include "core/search_path.h"
#include "streams/url_stream.h"

namespace ondalyre {

inline constexpr size_t FILE_NAME_MAX = 1023;

struct OpenedFile {
  OpenedFile() = default;
  ~OpenedFile();  // closes as close_file does
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  StreamPtr stream;
  std::string temp_name;  // deleted on close when not empty
};
using OpenedFilePtr = std::unique_ptr<OpenedFile>;

OpenedFilePtr open_file(const char* name, bool decompress, int noise_mode);
// A file over a memory stream of the text (which stays the caller's).
OpenedFilePtr open_text_file(const char* text, long length, int noise_mode);
// Closes the stream and deletes the temporary file; errno is kept.
void close_file(OpenedFilePtr file);
// Reads what is left of the file and checks it as its format allows (the
// CRC-32 and length of ".gz" data): 0 when it is whole, -1 after an error
// message naming the file when it is damaged. For a reader that is done.
int finish_file(OpenedFile& file, const char* name);

void skip(OpenedFile* file, long n);
char* file_gets(char* buffer, int size, OpenedFile* file);
// Whole elements read.
long file_read(void* buffer, long element_size, long count, OpenedFile* file);
long file_seek(OpenedFile* file, long offset, int whence);
long file_tell(OpenedFile* file);

}  // namespace ondalyre
