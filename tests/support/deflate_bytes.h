#pragma once
// Compresses bytes with zlib for tests, benchmarks and seed corpora:
// window_bits -15 gives raw deflate data, 31 a gzip member, 15 a zlib stream.
// Returns an empty vector when zlib refuses the parameters.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondalyre::test {

std::vector<uint8_t> deflate_bytes(const uint8_t* data, size_t size, int level, int window_bits);

}  // namespace ondalyre::test
