// A main for a fuzz harness without libFuzzer: replay DIR... feeds every file
// under each DIR, in name order, to LLVMFuzzerTestOneInput, the entry
// libFuzzer calls, so inputs that once found faults keep running in the
// tests. The name of each input is printed before it runs, so a crash or a
// sanitizer report points at it. Fails when a folder holds no input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_under(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR...\n", argv[0]);
    return 2;
  }
  // The harnesses may change the working directory: every name is made
  // absolute and every file read before the first input runs.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path dir = fs::absolute(argv[i]);
    const std::vector<fs::path> files = inputs_under(dir);
    if (files.empty()) {
      std::fprintf(stderr, "%s: no input under %s\n", argv[0], dir.c_str());
      return 1;
    }
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary | std::ios::ate);
      std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
      in.seekg(0);
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
        return 1;
      }
      inputs.emplace_back(file.lexically_relative(dir).string(), std::move(bytes));
    }
  }
  for (const auto& [name, bytes] : inputs) {
    std::printf("%s (%zu bytes)\n", name.c_str(), bytes.size());
    std::fflush(stdout);
    // A buffer of exactly the input's size, so a read past its end is seen.
    std::vector<uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
