#pragma once
// The PKZIP "explode" decompressor (ZIP method 6, implode) on an input
// callback, read like a stream: Shannon-Fano coded literals (or plain bytes)
// and matches in a 4 KB or 8 KB window. The data has no end mark: decoding
// stops after the unpacked size (or when the input ends, when that size is
// not known). Corrupt data ends the output with -1; nothing is read outside
// the window or the code tables.

#include <functional>
#include <memory>

namespace ondalyre {

class ExplodeDecoder {
 public:
  // Fills up to n bytes of compressed input; the count, 0 at the end, -1 on error.
  using Input = std::function<int(unsigned char* buffer, int n)>;

  // variant: IMPLODE_LIT_8K .. IMPLODE_NOLIT_4K (archive.h); unpacked_size
  // -1 when not known.
  static std::unique_ptr<ExplodeDecoder> create(Input input, int variant, long unpacked_size);
  ~ExplodeDecoder();
  ExplodeDecoder(const ExplodeDecoder&) = delete;
  ExplodeDecoder& operator=(const ExplodeDecoder&) = delete;

  // Decompressed bytes (up to n), 0 at the end, -1 on corrupt or cut data.
  int read(unsigned char* out, int n);

  struct State;
  explicit ExplodeDecoder(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ondalyre
