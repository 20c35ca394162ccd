#pragma once
// Helpers for the stream and file tests: a source that can only be read (no
// seek, no tell, no getc), a temporary directory, and reading a stream to its
// end.

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "streams/url_stream.h"

namespace ondalyre::test {

// A source without optional slots that hands out at most `chunk` bytes a call.
class PlainSource : public UrlStream {
 public:
  explicit PlainSource(std::string bytes, int chunk = 7)
      : UrlStream(URL_FILE), bytes_(std::move(bytes)), chunk_(chunk) {}
  int read(void* buffer, int n) override {
    const size_t take =
        std::min({static_cast<size_t>(n), static_cast<size_t>(chunk_), bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<int>(take);
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
  int chunk_;
};

inline StreamPtr plain_source(std::string bytes, int chunk = 7) {
  return StreamPtr(std::make_unique<PlainSource>(std::move(bytes), chunk).release());
}

// Everything left in the stream, through stream_read in `block`-byte calls.
inline std::string read_all(UrlStream* stream, int block = 100) {
  std::string out;
  std::string buffer(static_cast<size_t>(block), '\0');
  int got;
  while ((got = stream_read(stream, buffer.data(), block)) > 0)
    out.append(buffer.data(), static_cast<size_t>(got));
  return out;
}

// Everything left, byte by byte through stream_getc.
inline std::string getc_all(UrlStream* stream) {
  std::string out;
  int c;
  while ((c = stream_getc(stream)) != -1) out += static_cast<char>(c);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ondalyre-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path full = path_ / name;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ondalyre::test
