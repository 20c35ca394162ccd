#pragma once
// Writes the files the generators of fixtures and inputs make: one file of
// given bytes in a folder that is made when it does not exist yet.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ondalyre::test {

// Writes `bytes` to `dir`/`name`, making `dir` first; false when the file
// cannot be written in full.
bool write_fixture_file(const std::filesystem::path& dir, const std::string& name,
                        const std::vector<uint8_t>& bytes);

}  // namespace ondalyre::test
