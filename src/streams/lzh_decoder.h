#pragma once
// The LZH sliding-dictionary decompressors on an input callback, read like a
// stream: adaptive Huffman ("-lh1-", 4 KB window), static Huffman blocks
// ("-lh4-", "-lh5-", "-lh6-", with 4, 8 and 32 KB windows) and the LArc
// methods "-lzs-" and "-lz5-". The data has no
// end mark: decoding stops after the unpacked size (or when the input ends,
// when that size is not known). Corrupt data ends the output with -1; nothing
// is read outside the window or the code tables.

#include <functional>
#include <memory>

namespace ondalyre {

class LzhDecoder {
 public:
  // Fills up to n bytes of compressed input; the count, 0 at the end, -1 on error.
  using Input = std::function<int(unsigned char* buffer, int n)>;

  // True for the methods (LZH_* of archive.h) this decoder reads.
  static bool supports(int method);
  // Null for a method it does not read.
  static std::unique_ptr<LzhDecoder> create(Input input, int method, long unpacked_size);
  ~LzhDecoder();
  LzhDecoder(const LzhDecoder&) = delete;
  LzhDecoder& operator=(const LzhDecoder&) = delete;

  // Decompressed bytes (up to n), 0 at the end, -1 on corrupt or cut data.
  int read(unsigned char* out, int n);

  struct State;
  explicit LzhDecoder(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ondalyre
