// Type 2: the names of the ordinary, non-hidden files of a directory, one
// after another without a separator, in name order.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/alloc.h"
#include "streams/url_stream.h"

namespace ondalyre {
namespace {

// Hands out names gathered in advance: the opener lists and sorts them, then gets delivers one
// name, or a piece of one, per call. Reads go through gets too, so a single read never spans two
// names. The pending pointer refers into the stored entries, which must therefore stay unchanged
// while the stream lives.
class DirStream final : public UrlStream {
 public:
  DirStream(std::string name, std::vector<std::string> entries)
      : UrlStream(URL_DIR), name_(std::move(name)), entries_(std::move(entries)) {
    has_gets = true;
    has_tell = true;
  }

  int read(void* to, int n) override {
    // One byte goes to the terminator, so a read of 10 returns at most 9.
    char* text = gets(static_cast<char*>(to), n);
    return text ? static_cast<int>(std::strlen(text)) : 0;
  }

  char* gets(char* buffer, int size) override {
    if (ended_) return nullptr;
    if (size <= 0) return buffer;
    if (size == 1) {
      buffer[0] = '\0';
      return buffer;
    }
    if (left_ == 0) {
      if (next_entry_ == entries_.size()) {
        ended_ = true;
        return nullptr;
      }
      const std::string& entry = entries_[next_entry_++];
      pending_ = entry.data();
      left_ = entry.size();
    }
    // A long name is split across calls: with size 8, "report.txt" comes as "report." and then
    // "txt".
    const size_t take = std::min(left_, static_cast<size_t>(size - 1));
    std::memcpy(buffer, pending_, take);
    buffer[take] = '\0';
    pending_ += take;
    left_ -= take;
    delivered_ += static_cast<long>(take);
    return buffer;
  }

  long tell() override { return delivered_; }

  const char* name() const { return name_.c_str(); }

 private:
  std::string name_;
  std::vector<std::string> entries_;
  size_t next_entry_ = 0;
  const char* pending_ = nullptr;
  size_t left_ = 0;
  long delivered_ = 0;
  bool ended_ = false;
};

}  // namespace

StreamPtr open_dir_stream(const char* name) {
  if (!name) name = "";
  if (strncasecmp(name, "dir:", 4) == 0) name += 4;
  std::string directory = *name ? name : ".";
  std::string search = directory;
  // The length test keeps a bare "/" intact. Only the search path is trimmed; the stream keeps the
  // name with its slash.
  if (search.size() > 1 && (search.back() == '/' || search.back() == '\\')) search.pop_back();

  std::error_code error;
  std::filesystem::directory_iterator it(search, error);
  if (error) {
    errno = error.value();
    stream_error() = errno;
    return nullptr;
  }
  std::vector<std::string> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string file = it->path().filename().string();
    // Kept apart from the loop's error, so an entry whose type cannot be read is skipped without
    // failing the listing.
    std::error_code kind_error;
    if (file.empty() || file[0] == '.' || !it->is_regular_file(kind_error)) continue;
    entries.push_back(std::move(file));
  }
  // A failed increment also yields the end iterator, so only this check tells a broken listing
  // from a complete one.
  if (error) {
    errno = error.value();
    stream_error() = errno;
    return nullptr;
  }
  std::sort(entries.begin(), entries.end());
  return StreamPtr(make_or_exit<DirStream>(std::move(directory), std::move(entries)).release());
}

const char* dir_stream_name(UrlStream* stream) {
  // The type check is what makes the downcast valid. The returned pointer belongs to the stream.
  if (!stream || stream->type != URL_DIR) return nullptr;
  return static_cast<DirStream*>(stream)->name();
}

}  // namespace ondalyre
