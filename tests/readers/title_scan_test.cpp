// scan_song_title: titles for the playlist from the first tracks only.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "readers/reader_fixture.h"

namespace ondalyre::test {
namespace {

// scan_song_title takes a path, so the cases have to be real files. The process id in the
// directory name keeps test processes that run side by side apart, and TearDown removes the
// directory with all it holds.
class TitleScanTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    dir_ =
        std::filesystem::temp_directory_path() / ("ondalyre_title_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(TitleScanTest, Titles) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> title;
  };
  SmfBuilder named(1, 96);
  // The name comes after a note, so the scan may not stop at the first channel event.
  named.track().note_on(0, 0, 60, 1).text(0, 3, "Track Zero");
  named.track().text(0, 3, "Second");

  SmfBuilder karaoke(1, 96);
  karaoke.track().tempo(0, 500000);
  karaoke.track().text(0, 1, "@KMIDI KARAOKE FILE");
  // The @L line is passed over, the two @T lines are joined with a space, and the first text
  // without an @ ends the title, so "@TLate" is left out.
  karaoke.track()
      .text(0, 1, "@LENGL")
      .text(0, 1, "@TMy Song")
      .text(0, 1, "@TSinger")
      .text(0, 1, "\\First")
      .text(0, 1, "@TLate");

  SmfBuilder text_only(0, 96);
  text_only.track().text(0, 1, "Just text");

  SmfBuilder format2(2, 96);
  format2.track().text(0, 3, "Never looked at");

  SmfBuilder mac(0, 96);
  // 128 bytes stand before the MThd chunk, and the scan has to step over them to find it.
  mac.prefix = Bytes(128, 0);
  mac.track().text(0, 3, "Behind MacBinary");

  // A track name that declares far more bytes than the file holds.
  SmfBuilder lying(1, 96);
  lying.track().meta_with_length(0, 3, 0x0FFFFFFF, {'A', 'b'});

  // The title is a field of 64 bytes at offset 32, padded with blanks. The file ends right after
  // it at byte 96, and the padding must not show up in the title.
  Bytes rcp = {'R', 'C', 'M', '-'};
  rcp.resize(32, 'x');
  const std::string rcp_title = "RCP title   ";
  rcp.insert(rcp.end(), rcp_title.begin(), rcp_title.end());
  rcp.resize(32 + 64, ' ');

  const Case cases[] = {
      {"named.mid", named.build(), "Track Zero"},
      {"karaoke.mid", karaoke.build(), "My Song Singer"},
      {"text.mid", text_only.build(), "Just text"},
      {"format2.mid", format2.build(), std::nullopt},
      {"mac.mid", mac.build(), "Behind MacBinary"},
      {"song.rcp", rcp, "RCP title"},
      {"junk.mid", {'j', 'u', 'n', 'k'}, std::nullopt},
      {"cut.mid", {'M', 'T', 'h', 'd', 0, 0}, std::nullopt},
      {"lying.mid", lying.build(), std::nullopt},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, so it is closed and its data written out at the end of this
    // statement, before the scan opens the file.
    std::ofstream(path(c.name), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    EXPECT_EQ(scan_song_title(path(c.name).c_str()), c.title) << c.name;
  }
  EXPECT_EQ(get_song_info(path("karaoke.mid"), false)->karaoke_title, "My Song Singer");
  EXPECT_EQ(get_song_info(path("named.mid"), false)->tracks, 2);
  EXPECT_EQ(get_song_info(path("song.rcp"), false)->format, 1);
}

TEST_F(TitleScanTest, KnownTitleIsAnsweredWithoutReading) {
  // No file of this name exists, so the title can come only from the info filled in here.
  SongInfo* info = get_song_info(path("absent.mid"), true);
  info->format = 1;
  info->sequence_title = "Remembered";
  EXPECT_EQ(scan_song_title(path("absent.mid").c_str()), "Remembered");
  EXPECT_EQ(scan_song_title(path("missing.mid").c_str()), std::nullopt);
  // A failed scan leaves an empty first text behind, which differs from one that was never set.
  EXPECT_EQ(get_song_info(path("missing.mid"), false)->first_text, "");
}

}  // namespace
}  // namespace ondalyre::test
