// Songs packed in gzip files and archives, as the program plays them: a
// damaged gzip trailer fails the song and the run; gzip-compressed archive
// members, a directory's file whose name holds "x.zip#", and a ZIP written
// to a pipe all play.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/archive_builder.h"
#include "support/deflate_bytes.h"
#include "support/smf_builder.h"
#include "support/song_set.h"

namespace ondalyre::test {
namespace {

using PackedSongsTest = E2eTest;

// One note of a second and a half.
Bytes one_note_song() {
  SmfBuilder smf(0, 480);
  smf.track().tempo(0, 500000).note_on(0, 0, 69, 100).note_off(1440, 0, 69);
  return smf.build();
}

TEST_F(PackedSongsTest, SongsInGzipFilesAndArchives) {
  const std::string cfg = write_sine_config(dir_.string());
  const Bytes song = one_note_song();
  const Bytes gz = deflate_bytes(song.data(), song.size(), 9, 31);
  Bytes damaged = gz;
  damaged[damaged.size() - 8] ^= 0x01;
  ZipMember piped{"tune.mid", song, ZIP_DEFLATE};
  piped.sizes_after = true;
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream((dir_ / name).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return (dir_ / name).string();
  };
  struct Case {
    const char* label;
    std::string name;
    int status;
    const char* said;  // in the messages; null for nothing asked
  };
  const Case cases[] = {
      {"gzip file", write("song.mid.gz", gz), 0, nullptr},
      {"damaged gzip file", write("bad.mid.gz", damaged), 1,
       "bad.mid.gz: gzip data is damaged (CRC mismatch)"},
      {"gzip member of a zip",
       write("pack.zip", zip_archive({{"tune.mid.gz", gz, ZIP_STORED}})) + "#tune.mid.gz", 0,
       nullptr},
      {"file named x.zip#y.mid", write("songs/x.zip#y.mid", song), 0, nullptr},
      {"directory holding it", (dir_ / "songs").string() + "/", 0, nullptr},
      {"zip written to a pipe", write("piped.zip", zip_archive({piped, piped})), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path out = dir_ / "out.wav";
    std::filesystem::remove(out);
    const RunResult r = run({"-c", cfg, "-Ow", "-o", out.string(), c.name});
    EXPECT_EQ(r.status, c.status) << r.errors;
    if (c.said) {
      EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    }
    if (c.status == 0) {
      const auto audio = read_audio(out);
      ASSERT_TRUE(audio.has_value());
      EXPECT_GT(audio->seconds(), 1.4);
    }
  }
}

}  // namespace
}  // namespace ondalyre::test
