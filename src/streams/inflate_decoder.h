#pragma once
// RFC 1951 inflate (raw deflate data, no zlib or gzip wrapper) on an input
// callback, read like a stream. Used by the inflate stream and by archive
// members stored with deflate.

#include <functional>
#include <memory>

namespace ondalyre {

class InflateDecoder {
 public:
  // Input: fills up to n bytes, returns the count, 0 at the end, -1 on error.
  using Input = std::function<int(unsigned char* buffer, int n)>;

  // Null when the decompressor cannot be set up.
  static std::unique_ptr<InflateDecoder> create(Input input);
  ~InflateDecoder();
  InflateDecoder(const InflateDecoder&) = delete;
  InflateDecoder& operator=(const InflateDecoder&) = delete;

  struct State;
  explicit InflateDecoder(std::unique_ptr<State> state);

  // Decompressed bytes (up to n), 0 at the end of the deflate data, -1 when
  // the data is corrupt or cut short before anything was produced in this call.
  int read(unsigned char* out, int n);

  // After the end of the deflate data: the input bytes that follow it (those
  // the decompressor already took in first, then more from the input).
  int read_after_end(unsigned char* out, int n);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ondalyre
