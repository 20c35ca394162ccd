#pragma once
// What the end-to-end tests share: a folder of its own for each test (kept
// when the test fails, to look at), running the `ondalyre` program with its
// arguments quoted for the shell, and reading back the audio file it wrote.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_file_reader.h"

namespace ondalyre::test {

inline const std::string kProgram = std::string(ONDALYRE_BINARY_DIR) + "/ondalyre";

// `s` in single quotes, for the shell.
inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The audio file at `path`; nothing when it is missing or no audio file.
inline std::optional<AudioData> read_audio(const std::filesystem::path& path) {
  const auto bytes = read_file_bytes(path.string());
  if (!bytes) return std::nullopt;
  return parse_audio_file(*bytes);
}

struct RunResult {
  int status = -1;
  std::string errors;  // what the program wrote to standard error
};

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("ondalyre-e2e-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  // Runs the program with `args`, no input and its output dropped; `limits`
  // are shell commands run before it (ulimit).
  RunResult run(const std::vector<std::string>& args, const std::string& limits = "") const {
    std::string cmd = limits.empty() ? quote(kProgram) : limits + " && exec " + quote(kProgram);
    for (const std::string& a : args) cmd += " " + quote(a);
    const std::filesystem::path err = dir_ / "stderr.txt";
    cmd += " </dev/null >/dev/null 2>" + quote(err.string());
    RunResult r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    r.errors = ss.str();
    return r;
  }

  // Runs the program with `options`, `-o out` and `songs`, which should
  // succeed; what it wrote to `out`.
  std::optional<AudioData> render(const std::vector<std::string>& options,
                                  const std::filesystem::path& out,
                                  const std::vector<std::string>& songs) const {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", out.string()});
    args.insert(args.end(), songs.begin(), songs.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    return read_audio(out);
  }

  std::filesystem::path dir_;
};

}  // namespace ondalyre::test
