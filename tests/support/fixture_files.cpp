// Writer of fixture and input files.

#include "support/fixture_files.h"

#include <cstdio>

namespace ondalyre::test {

bool write_fixture_file(const std::filesystem::path& dir, const std::string& name,
                        const std::vector<uint8_t>& bytes) {
  // The error code keeps create_directories from throwing; a folder that could not be made shows
  // up as a failed fopen.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so its result counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace ondalyre::test
