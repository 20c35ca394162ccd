// Archives and directories hold more than songs (a README, a cover): their
// members that are no songs are passed by without failing the run, while a
// file the user names that is no song still fails it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/archive_builder.h"
#include "support/audio_file_reader.h"
#include "support/smf_builder.h"

namespace ondalyre::test {
namespace {

namespace fs = std::filesystem;

using MemberSongsTest = E2eTest;

Bytes one_note_song() {
  SmfBuilder smf(0, 96);
  smf.track().note_on(0, 0, 60, 100).note_off(192, 0, 60).end_of_track(0);
  return smf.build();
}

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST_F(MemberSongsTest, MembersThatAreNoSongsArePassedBy) {
  const Bytes readme = bytes_of_text("Songs of the album, played in order.\n");
  const Bytes cover = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
  write(dir_ / "album.zip",
        zip_archive({{"README.txt", readme}, {"a.mid", one_note_song()}, {"cover.jpg", cover}}));
  fs::create_directories(dir_ / "folder");
  write(dir_ / "folder" / "b.mid", one_note_song());
  write(dir_ / "folder" / "notes.txt", readme);
  write(dir_ / "named.txt", readme);

  for (const char* jobs : {"1", "2"}) {
    const std::string out = (dir_ / (std::string("out") + jobs + ".wav")).string();
    RunResult r = run({"--jobs", jobs, "-o", out, (dir_ / "album.zip").string(),
                       (dir_ / "folder").string() + "/"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("README"), std::string::npos) << r.errors;
    const auto audio = read_audio(out);
    ASSERT_TRUE(audio.has_value()) << r.errors;
    EXPECT_GT(audio->seconds(), 2.0);  // both songs

    // Said when asked for, as a note.
    r = run({"--jobs", jobs, "-idv", "-o", out, (dir_ / "album.zip").string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("README.txt: not a song; skipped"), std::string::npos) << r.errors;

    // A file the user names that is no song still fails the run.
    r = run(
        {"--jobs", jobs, "-o", out, (dir_ / "album.zip").string(), (dir_ / "named.txt").string()});
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find("named.txt: Not a MIDI file!"), std::string::npos) << r.errors;
  }
}

}  // namespace
}  // namespace ondalyre::test
