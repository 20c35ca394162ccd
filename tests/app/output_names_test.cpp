// Names of the files a run writes per song: the song's name with the
// format's extension, archive and directory paths kept, nothing outside the
// folder, taken names made unique.
#include "app/output_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondalyre {
namespace {

TEST(OutputNames, SongsMapToNamesInsideTheFolder) {
  OutputNames names({"songs/", "dir:more", "/abs/one.mid"}, ".wav");
  const struct {
    const char* song;
    const char* expected;
  } cases[] = {
      {"/abs/one.mid", "one.wav"},
      {"tune.mid.gz", "tune.wav"},
      {"pack.zip#a/b.mid", "pack.zip/a/b.wav"},
      {"/x/pack.tgz#../../etc/passwd.mid", "pack.tgz/etc/passwd.wav"},
      {"songs/jazz/blue.kar", "songs/jazz/blue.wav"},
      {"more/deep/x.rcp", "more/deep/x.wav"},
      {"-", "stdin.wav"},
      {"odd\nname.mid", "odd_name.wav"},
      {"noext", "noext.wav"},
      {"pack.zip#..", "pack.zip.wav"},  // the member part is dropped, not climbed
      // Taken twice: a stable suffix, in the order asked.
      {"/other/one.mid", "one-2.wav"},
      {"/third/one.MID", "one-3.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(names.relative_path(c.song), c.expected) << c.song;
}

TEST(OutputNames, ExtensionsFollowTheFormat) {
  EXPECT_EQ(output_extension('w'), ".wav");
  EXPECT_EQ(output_extension('a'), ".aiff");
  EXPECT_EQ(output_extension('u'), ".au");
  EXPECT_EQ(output_extension('r'), ".raw");
}

}  // namespace
}  // namespace ondalyre
