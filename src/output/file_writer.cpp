/*
 * Writes converted audio to a file or standard output, with the format details left to virtual
 * methods. open() settles the encoding, gets a descriptor and writes the header; output_data()
 * then converts each block and passes it to write_audio(), which counts the bytes in total_.
 * close() has the header patched from that count. A failed write sets write_failed_, and later
 * blocks are dropped until the next open().
 */
#include "output/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include "core/byte_order.h"
#include "output/ctl_interface.h"

namespace ondalyre {

// Stores x as a big-endian 80-bit float: sign and 15-bit exponent, then a 64-bit mantissa with an
// explicit top bit. For 44100, frexp gives e = 16, so the exponent field is 16398 (0x400E) and the
// high word 0xAC440000. Zero is ten zero bytes; infinity and NaN both get exponent 0x7FFF with a
// zero mantissa.
void put_extended80(unsigned char* p, double x) {
  std::memset(p, 0, 10);
  uint32_t sign = 0;
  if (x < 0) {
    sign = 0x8000;
    x = -x;
  }
  if (x == 0) return;
  int e = 0;
  double m = std::frexp(x, &e);
  uint32_t exponent_field;
  if (e > 16384 || !std::isfinite(x)) {
    exponent_field = sign | 0x7FFF;
    m = 0;
  } else {
    int biased = e + 16382;
    if (biased < 0) {
      m = std::ldexp(m, biased);
      biased = 0;
    }
    exponent_field = static_cast<uint32_t>(biased) | sign;
  }
  double scaled = std::ldexp(m, 32);
  double high = std::floor(scaled);
  // What floor cut off above supplies the lower 32 mantissa bits.
  double low = std::floor(std::ldexp(scaled - high, 32));
  store_be16(p, exponent_field);
  store_be32(p + 2, static_cast<uint32_t>(high));
  store_be32(p + 6, static_cast<uint32_t>(low));
}

int FileOutputMode::open() {
  if (file_handle != -1) close();
  normalize_encoding();
  total_ = 0;
  write_failed_ = false;
  limit_said_ = false;
  stdout_ = false;
  // A reader that goes away must end the song, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (output_name == "-") {
    file_handle = 1;
    stdout_ = true;
  } else {
    if (output_name.empty()) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", description.c_str(), "No output file name");
      return -1;
    }
    int fd = ::open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", output_name.c_str(), std::strerror(errno));
      return -1;
    }
    file_handle = fd;
  }
  if (!body_only_ && !write_header()) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", to_stdout() ? "(stdout)" : output_name.c_str(),
            std::strerror(errno));
    // Standard output belongs to the process and stays open.
    if (!to_stdout()) ::close(file_handle);
    file_handle = -1;
    return -1;
  }
  // Only audio counts, so the total starts from zero after the header.
  total_ = 0;
  return 0;
}

bool FileOutputMode::write_bytes(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::write(file_handle, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write of nothing sets no errno, yet callers print strerror(errno), so one is supplied.
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileOutputMode::write_at(long offset, const void* data, size_t size) {
  if (::lseek(file_handle, offset, SEEK_SET) < 0) return false;
  return write_bytes(data, size);
}

// Clips a byte count so that it still fits 32 bits with the header added. With header 46 and
// 4-byte frames the room is 4294967249, rounded down to 4294967248 to end on a whole frame. Totals
// that fit are returned unrounded.
uint32_t data_length32(uint64_t total, uint32_t header, int frame_bytes) {
  const uint64_t room = uint64_t{0xFFFFFFFFu} - header;
  if (total <= room) return static_cast<uint32_t>(total);
  const uint64_t frame = frame_bytes > 0 ? static_cast<uint64_t>(frame_bytes) : 1;
  return static_cast<uint32_t>(room / frame * frame);
}

bool FileOutputMode::write_audio(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t written = 0;
  bool ok = true;
  while (written < size) {
    ssize_t n = ::write(file_handle, p + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // A frame cut by a failed write is not counted: the header says whole
  // frames of what is really there.
  const size_t frame = static_cast<size_t>(frame_bytes());
  // With 4-byte frames, a write that fails after 10 bytes adds 8.
  total_ += ok ? written : written / frame * frame;
  if (!ok) {
    write_failed_ = true;
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", to_stdout() ? "(stdout)" : output_name.c_str(),
            std::strerror(errno));
  }
  // The total exceeds its clipped value only once the header can no longer hold it. Standard
  // output is left out because its header is never patched.
  if (has_length_limit() && !limit_said_ && !to_stdout() &&
      total_ > data_length32(total_, header_overhead(), frame_bytes())) {
    limit_said_ = true;
    message(MSG_WARNING, LEVEL_NORMAL,
            "%s: more audio than a %s header can count (4 GiB); the header gives the first %u "
            "bytes",
            output_name.c_str(), description.c_str(),
            data_length32(total_, header_overhead(), frame_bytes()));
  }
  return ok;
}

void FileOutputMode::output_data(int32_t* buffer, int32_t frames) {
  if (file_handle < 0 || frames <= 0 || frames > (1 << 24)) return;
  int32_t n = frames * channels();
  // Conversion happens in place, so the caller's samples are overwritten even when a past failure
  // means nothing gets written.
  convert(buffer, n);
  size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(bytes_per_value());
  if (write_failed_) return;
  write_audio(buffer, bytes);
}

// Copies fd from its first byte without conversion, so the data must already be in this mode's
// encoding. pread leaves fd's own position alone but needs a seekable file.
bool FileOutputMode::append_body(int fd) {
  if (file_handle < 0) return false;
  unsigned char chunk[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", description.c_str(), std::strerror(errno));
      write_failed_ = true;
      return false;
    }
    if (n == 0) return !write_failed_;
    at += n;
    if (write_failed_) return false;
    if (!write_audio(chunk, static_cast<size_t>(n))) return false;
  }
}

void FileOutputMode::close() {
  if (file_handle < 0) return;
  if (!to_stdout()) {
    // Patching needs the descriptor still open, and it moves the file position into the header, so
    // it comes after all audio. A body-only file has no header, and patching would overwrite
    // samples.
    if (!body_only_) patch_header();
    ::close(file_handle);
  }
  file_handle = -1;
}

}  // namespace ondalyre
