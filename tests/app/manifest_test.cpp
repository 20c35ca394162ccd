// Manifest lines: valid JSON a line (control characters escaped, no number
// for what has none), read back for resuming, cut lines ignored.
#include "app/manifest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace ondalyre {
namespace {

TEST(Manifest, LinesReadBackWithTheirNames) {
  ManifestEntry e;
  e.input = "dir/odd \"name\"\n\\x.mid";
  e.output = "out/odd.wav";
  e.status = "ok";
  e.peak_dbfs = -std::numeric_limits<double>::infinity();
  e.banks = {"a.sf2", "b\tc.sf2"};
  const std::string line = manifest_line(e);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("\"peak_dbfs\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("\"banks\":[\"a.sf2\",\"b\\tc.sf2\"]"), std::string::npos) << line;
  std::string value;
  ASSERT_TRUE(manifest_field(line, "input", &value));
  EXPECT_EQ(value, e.input);
  ASSERT_TRUE(manifest_field(line, "status", &value));
  EXPECT_EQ(value, "ok");
  // A line cut short is no line of ours.
  EXPECT_FALSE(manifest_field(line.substr(0, line.size() - 5), "input", &value));
}

TEST(Manifest, CompletedSongsAreTheLastWordOnEach) {
  const std::string path = std::filesystem::path(::testing::TempDir()) /
                           ("ondalyre_manifest_" + std::to_string(::getpid()) + ".jsonl");
  std::filesystem::remove(path);
  {
    ManifestWriter w;
    ASSERT_TRUE(w.open(path));
    auto entry = [](const char* in, const char* out, const char* status) {
      ManifestEntry e;
      e.input = in;
      e.output = out;
      e.status = status;
      return e;
    };
    w.write(entry("a.mid", "a.wav", "ok"));
    w.write(entry("b.mid", "", "failed"));
    w.write(entry("c.mid", "c.wav", "silent"));
    w.write(entry("a.mid", "", "failed"));  // a later run failed it
  }
  { std::ofstream(path, std::ios::app) << "{\"input\":\"d.mid\",\"output\":\"d.wav\",\"sta"; }
  const auto done = completed_songs(path);
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(done.count("c.mid"), 1u);
  EXPECT_EQ(manifest_outputs(path), (std::vector<std::string>{"a.wav", "c.wav"}));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ondalyre
