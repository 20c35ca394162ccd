// open_file and the file operations on an OpenedFile.
#include "streams/file_open.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/alloc.h"
#include "output/ctl_interface.h"
#include "streams/archive_lookup.h"
#include "streams/gzip_header.h"

namespace ondalyre {
namespace {

// A stream for ".gz" data: decompressed when it starts with a gzip header,
// else the stream itself from its start.
StreamPtr decompress_if_gzip(StreamPtr stream) {
  // The header probe consumes bytes, so a stream that can't seek gets a cache first; without it
  // the rewind below could not bring them back.
  if (!stream->has_seek) stream = open_cache_stream(stream.release(), true);
  if (skip_gzip_header(stream.get()) == GZIP_DEFLATE_CODE) {
    // The header is behind us: the cache need not keep what follows.
    cache_stream_disable(stream.get());
    // With -1 there is no compressed limit, and the inflate stream takes over the source. If it
    // can't be set up the result is null, which the trailer call ignores.
    StreamPtr inflated = open_inflate_stream(stream.release(), -1, true);
    inflate_stream_verify_gzip_trailer(inflated.get());
    return inflated;
  }
  // The probe has moved the stream even though it found no gzip data.
  stream_rewind(stream.get());
  return stream;
}

// Ignores case; the length test keeps the pointer from going before the start of a short name.
bool gz_name(const char* name) {
  const size_t length = std::strlen(name);
  return length > 2 && strcasecmp(name + length - 3, ".gz") == 0;
}

// True when the name, "#" and all, is an ordinary file: a file listed in a
// directory may well be called "x.zip#y.mid", and it is that file rather
// than a member of x.zip.
bool is_plain_file(const char* name) {
  // Names without "#" skip the stat, as they need no such decision.
  if (!std::strchr(name, '#') || stream_module_type_of(name) != URL_FILE) return false;
  if (strncasecmp(name, "file:", 5) == 0) name += 5;
  struct stat status;
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// One try of a name: the archive step, then the stream modules. A ".gz"
// file is decompressed, a member of an archive by its own name.
StreamPtr try_open(const char* name, bool decompress) {
  int archive_error = 0;
  std::string member_name;
  StreamPtr stream;
  // No stream and no error means the name is not the archive step's business, so the stream
  // modules get it; an error is final.
  if (!is_plain_file(name)) stream = open_archive_member(name, &archive_error, &member_name);
  if (!stream) {
    if (archive_error != 0) {
      errno = archive_error;
      return nullptr;
    }
    stream = stream_open(name);
    if (!stream) return nullptr;
    member_name = name;
  }
  if (decompress && gz_name(member_name.c_str())) stream = decompress_if_gzip(std::move(stream));
  return stream;
}

OpenedFilePtr wrap(StreamPtr stream) {
  auto file = make_or_exit<OpenedFile>();
  file->stream = std::move(stream);
  return file;
}

const char* error_text(int error) { return error ? std::strerror(error) : "Can't open file"; }

}  // namespace

OpenedFile::~OpenedFile() {
  // Closing and unlinking may change errno, which callers read after a failed open.
  const int saved = errno;
  // Members are destroyed after this body, so without the reset the file would be deleted while
  // still open.
  stream.reset();
  if (!temp_name.empty()) unlink(temp_name.c_str());
  errno = saved;
}

// The name is tried as given, then under each search directory; the first success wins. On failure
// errno is that of the first try, unless a directory's candidate failed with something other than
// "not found".
OpenedFilePtr open_file(const char* name, bool decompress, int noise_mode) {
  if (!name || !*name) {
    if (noise_mode) message(MSG_ERROR, LEVEL_NORMAL, "Attempted to open nameless file.");
    return nullptr;
  }
  if (std::strlen(name) > FILE_NAME_MAX) {
    // A cut name could open some other file: refuse it.
    if (noise_mode)
      message(MSG_ERROR, LEVEL_NORMAL, "%.64s...: %s", name, std::strerror(ENAMETOOLONG));
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (noise_mode) message(MSG_INFO, LEVEL_DEBUG, "Trying to open %s", name);

  // Cleared so that 0 after a failure means no reason was given.
  errno = 0;
  if (StreamPtr stream = try_open(name, decompress)) return wrap(std::move(stream));
  const int first_error = errno;

  // A silent call searches after any error, a noisy one only after ENOENT, so that a file that
  // exists but can't be opened is reported.
  if ((noise_mode == 0 || first_error == ENOENT) && name[0] != '/' &&
      strncasecmp(name, "file:", 5) != 0 && strncasecmp(name, "mime:", 5) != 0) {
    for (const std::string& directory : search_path()) {
      std::string candidate = directory;
      // "/a" and "b.mid" give "/a/b.mid", but "x.zip#" and "b.mid", or "x.zip" and "#b.mid", join
      // without a slash to "x.zip#b.mid".
      if (!candidate.empty() && candidate.back() != '/' && candidate.back() != '#' &&
          name[0] != '#')
        candidate += '/';
      candidate += name;
      if (candidate.size() > FILE_NAME_MAX) continue;
      if (noise_mode) message(MSG_INFO, LEVEL_DEBUG, "Trying to open %s", candidate.c_str());
      errno = 0;
      if (StreamPtr stream = try_open(candidate.c_str(), decompress))
        return wrap(std::move(stream));
      // A real error ends the search in every noise mode; later directories are not tried.
      if (errno != ENOENT && errno != 0) {
        const int error = errno;  // the caller reports it too
        if (noise_mode)
          message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", candidate.c_str(), std::strerror(error));
        errno = error;
        return nullptr;
      }
    }
  }

  if (first_error != 0 && first_error != ENOENT && noise_mode) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", name, std::strerror(first_error));
  } else if (noise_mode == 2) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", name, error_text(first_error));
  }
  // The search and the messages may have overwritten errno.
  errno = first_error;
  return nullptr;
}

OpenedFilePtr open_text_file(const char* text, long length, int noise_mode) {
  StreamPtr stream = open_memory_stream(text, length, false);
  if (!stream) {
    if (noise_mode > 1) message(MSG_ERROR, LEVEL_NORMAL, "Can't open.");
    return nullptr;
  }
  return wrap(std::move(stream));
}

void close_file(OpenedFilePtr file) { file.reset(); }

int finish_file(OpenedFile& file, const char* name) {
  const char* damage = stream_finish(file.stream.get());
  if (!damage) return 0;
  message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", name, damage);
  return -1;
}

void skip(OpenedFile* file, long n) { stream_skip(file->stream.get(), n); }

char* file_gets(char* buffer, int size, OpenedFile* file) {
  return stream_gets(file->stream.get(), buffer, size);
}

long file_read(void* buffer, long element_size, long count, OpenedFile* file) {
  if (element_size <= 0 || count <= 0) return 0;
  auto* to = static_cast<unsigned char*>(buffer);
  constexpr long kMaxChunk = 1L << 30;
  // Keeps the product below from overflowing a long.
  if (count > LONG_MAX / element_size) count = LONG_MAX / element_size;
  const long wanted = element_size * count;
  long gathered = 0;
  while (gathered < wanted) {
    const int part = static_cast<int>(std::min(wanted - gathered, kMaxChunk));
    const int got = stream_read_full(file->stream.get(), to + gathered, part);
    if (got <= 0) break;
    gathered += got;
    // A short part means the end or an error, so there is no further read.
    if (got < part) break;
  }
  // A cut last element is not counted: 10 bytes of 4-byte elements give 2, though the 2 odd bytes
  // are consumed and stored.
  return gathered / element_size;
}

long file_seek(OpenedFile* file, long offset, int whence) {
  const long result = stream_seek(file->stream.get(), offset, whence);
  if (result == -1) {
    message(MSG_WARNING, LEVEL_NORMAL, "Warning: Can't seek file position");
    return -1;
  }
  return result;
}

long file_tell(OpenedFile* file) {
  const long position = stream_tell(file->stream.get());
  if (position == -1) {
    message(MSG_WARNING, LEVEL_NORMAL, "Warning: Can't get current file position");
    // Falls back on the stream's own count, so callers never get the -1 of the failed tell.
    return static_cast<long>(file->stream->delivered_count);
  }
  return position;
}

}  // namespace ondalyre
