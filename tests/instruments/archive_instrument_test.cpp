// Configuration files, `source`d files and patches read from inside
// archives.
#include <gtest/gtest.h>

#include "instruments/config_reader.h"
#include "instruments/instrument_fixture.h"
#include "streams/archive_list.h"
#include "streams/file_open.h"
#include "support/archive_builder.h"

namespace ondalyre::test {
namespace {

// Reads a configuration, a second one that it sources and a patch out of one zip file, using names
// of the form archive#member. The main configuration's dir line adds the scratch directory to the
// search path, so the names after it can be relative. The archive list is emptied before and after
// each test, so entries for a deleted scratch file do not carry over.
class ArchiveInstrumentTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    free_archive_list();
  }
  void TearDown() override {
    free_archive_list();
    InstrumentTest::TearDown();
  }
};

TEST_F(ArchiveInstrumentTest, ConfigurationSourcesAndPatchesInsideAnArchive) {
  const GusPatchSpec spec = simple_patch(sine_wave(300, 3, 9000));
  const Bytes patch = write_gus_patch(spec);
  const std::string main_cfg = "dir " + dir_.string() + "\nbank 0\n0 bank.zip#piano.pat\n" +
                               "source bank.zip#extra/more.cfg\n";
  const std::string more_cfg = "bank 0\n1 bank.zip#piano amp=50\n";
  // The members use three different methods, so one test reads deflated, imploded and stored data.
  const Bytes zip = zip_archive({{"main.cfg", bytes_of_text(main_cfg), ZIP_DEFLATE},
                                 {"piano.pat", patch, ZIP_IMPLODE},
                                 {"extra/more.cfg", bytes_of_text(more_cfg), ZIP_STORED}});
  const std::string path = write_raw("bank.zip", zip);

  EXPECT_EQ(parse_config_file((path + "#main.cfg").c_str(), 0), 0);
  ToneBank* bank = find_bank(false, 0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->tone[0].name, "bank.zip#piano.pat");
  EXPECT_EQ(bank->tone[1].name, "bank.zip#piano");
  EXPECT_EQ(bank->tone[1].amp, 50);

  // The patch loads from the archive through the search path, with and
  // without its suffix.
  for (const char* name : {"bank.zip#piano.pat", "bank.zip#piano"}) {
    Instrument* inst = load(name, 100);
    ASSERT_NE(inst, nullptr) << name;
    ASSERT_EQ(inst->samples.size(), 1u);
    // Positions carry 12 fraction bits; the shift leaves whole samples.
    EXPECT_EQ(inst->samples[0].data_end >> 12, 300);
  }
}

}  // namespace
}  // namespace ondalyre::test
