// Type 1: a file or standard input, read through the stream's own buffer.
//
// The buffer is exposed as the getc window, so byte reads of the song readers
// need no call. The descriptor is opened read-only; directories are refused.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "streams/files_read.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

constexpr int kBufferSize = 65536;

class FileStream final : public UrlStream {
 public:
  FileStream(int fd, bool is_stdin, bool seekable)
      : UrlStream(URL_FILE), fd_(fd), is_stdin_(is_stdin) {
    buffer_.resize(kBufferSize);
    window_next = window_end = buffer_.data();
    has_gets = true;
    has_getc = true;
    has_seek = seekable;
    has_tell = seekable;
  }

  ~FileStream() override {
    if (is_stdin_) {
      lseek(fd_, 0, SEEK_SET);
      clearerr(stdin);
    } else {
      ::close(fd_);
    }
  }

  int read(void* to, int n) override {
    auto* out = static_cast<unsigned char*>(to);
    int copied = take_window(out, n);
    if (copied == n) return copied;
    if (n - copied >= kBufferSize) {
      const long got = raw_read(out + copied, static_cast<size_t>(n - copied));
      if (got > 0) return copied + static_cast<int>(got);
      return copied > 0 ? copied : static_cast<int>(got);
    }
    const long got = refill();
    if (got <= 0) return copied > 0 ? copied : static_cast<int>(got);
    return copied + take_window(out + copied, n - copied);
  }

  char* gets(char* line, int size) override {
    if (size <= 0) return line;
    if (size == 1) {
      line[0] = '\0';
      return line;
    }
    int length = 0;
    while (length < size - 1) {
      if (window_next == window_end && refill() <= 0) break;
      const size_t want = static_cast<size_t>(size - 1 - length);
      const size_t have = static_cast<size_t>(window_end - window_next);
      const size_t span = std::min(want, have);
      const void* newline = std::memchr(window_next, '\n', span);
      const size_t take =
          newline
              ? static_cast<size_t>(static_cast<const unsigned char*>(newline) - window_next) + 1
              : span;
      std::memcpy(line + length, window_next, take);
      window_next += take;
      length += static_cast<int>(take);
      if (newline) break;
    }
    if (length == 0) return nullptr;
    line[length] = '\0';
    gets_consumed = length;
    return line;
  }

  int getc() override {
    if (window_next == window_end && refill() <= 0) return -1;
    return *window_next++;
  }

  long seek(long offset, int whence) override {
    if (whence == SEEK_CUR) offset -= static_cast<long>(window_end - window_next);
    // A failed seek leaves the file where it was, and the buffered bytes valid.
    if (lseek(fd_, offset, whence) < 0) {
      stream_error() = errno;
      return -1;
    }
    window_next = window_end = buffer_.data();
    return 0;
  }

  long tell() override {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
      stream_error() = errno;
      return -1;
    }
    return static_cast<long>(at) - static_cast<long>(window_end - window_next);
  }

 private:
  int take_window(unsigned char* out, int n) {
    const int take = static_cast<int>(std::min<long>(n, window_end - window_next));
    std::memcpy(out, window_next, static_cast<size_t>(take));
    window_next += take;
    return take;
  }

  long raw_read(unsigned char* out, size_t n) {
    ssize_t got;
    do {
      got = ::read(fd_, out, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) stream_error() = errno;
    return static_cast<long>(got);
  }

  // Fills the window; bytes read, 0 at the end, -1 on error.
  long refill() {
    const long got = raw_read(buffer_.data(), buffer_.size());
    window_next = buffer_.data();
    window_end = buffer_.data() + std::max(got, 0L);
    return got;
  }

  int fd_;
  bool is_stdin_;
  std::vector<unsigned char> buffer_;
};

}  // namespace

StreamPtr open_file_stream(const char* name) {
  if (!name) name = "";
  if (std::strcmp(name, "-") == 0)
    return StreamPtr(make_or_exit<FileStream>(STDIN_FILENO, true, false).release());
  if (strncasecmp(name, "file:", 5) == 0) name += 5;
  if (*name == '\0') {
    errno = ENOENT;
    stream_error() = ENOENT;
    return nullptr;
  }
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    stream_error() = errno;
    return nullptr;
  }
  struct stat info;
  const bool known = fstat(fd, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    stream_error() = EISDIR;
    return nullptr;
  }
  if (known) note_file_read(info, name);
  // A pipe or device opened by name cannot seek: it gets the fallbacks of a
  // stream without seek (forward skips, a cache for ".gz" probing).
  const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
  return StreamPtr(make_or_exit<FileStream>(fd, false, seekable).release());
}

}  // namespace ondalyre
