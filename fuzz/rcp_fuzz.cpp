// Fuzzes the RCP-family reader through read_song. The first input byte
// chooses how the rest is read: bits 0-1 the file name's kind (.rcp, .r36,
// .g18, .g36, which decides how G18 and G36 references count), bit 2 a
// stream that cannot seek (so the seek-back cache is used), bit 3 comments
// stored as text events; the rest is the song file. The finished array must
// start with ME_NONE, end with ME_EOT and run forward in time.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "readers/read_song.h"

using namespace ondalyre;

namespace {

// A source that can only be read, a few bytes at a time.
class PlainSource : public UrlStream {
 public:
  PlainSource(const uint8_t* data, size_t size) : UrlStream(URL_FILE), data_(data), size_(size) {}
  int read(void* buffer, int n) override {
    const size_t take = std::min({static_cast<size_t>(n), size_t{61}, size_ - at_});
    std::memcpy(buffer, data_ + at_, take);
    at_ += take;
    return static_cast<int>(take);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

const char* const kNames[] = {"fuzz.rcp", "fuzz.r36", "fuzz.g18", "fuzz.g36"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  fuzz::reset_reader_state();
  settings().opt_trace_text_meta_event = (selector >> 3) & 1;
  {
    OpenedFile file;
    if (selector & 4) {
      file.stream = StreamPtr(std::make_unique<PlainSource>(data, size).release());
    } else {
      file.stream = open_memory_stream(std::vector<unsigned char>(data, data + size));
    }
    int32_t count = 0;
    int32_t samples = 0;
    const std::vector<MidiEvent> events = read_song(file, &count, &samples, kNames[selector & 3]);
    if (!events.empty()) {
      if (events.front().type != ME_NONE || events.back().type != ME_EOT ||
          count != static_cast<int32_t>(events.size()) || events.back().time != samples)
        __builtin_trap();
      for (size_t i = 1; i < events.size(); ++i) {
        if (events[i].time < events[i - 1].time) __builtin_trap();
      }
    }
  }
  fuzz::reset_reader_state();
  return 0;
}
