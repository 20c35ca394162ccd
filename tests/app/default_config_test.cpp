// Where the programs look for their configuration file and their bank.
#include "app/default_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ondalyre {
namespace {

namespace fs = std::filesystem;

// Gives each test its own tree under the temporary directory and points XDG_CONFIG_HOME into it,
// so that the configuration of the user running the tests cannot change a result.
class DefaultConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once apart; a leftover tree of an earlier
    // process with the same id is removed first.
    root = fs::temp_directory_path() / ("ondalyre-default-config-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "xdg" / "ondalyre");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv below may invalidate the pointer getenv gave. had_xdg keeps
    // "unset" apart from "set to an empty text" for TearDown.
    saved_xdg = xdg ? xdg : "";
    had_xdg = xdg != nullptr;
    setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
  }
  void TearDown() override {
    if (had_xdg)
      setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "\n";
  }
  fs::path root;
  std::string saved_xdg;
  bool had_xdg = false;
};

TEST_F(DefaultConfigTest, ConfigurationFileIsTheFirstThatExists) {
  if (fs::exists("/etc/ondalyre/ondalyre.cfg")) GTEST_SKIP() << "this machine has /etc/ondalyre";
  EXPECT_EQ(find_config_file(root / "bin"), "");
  touch(root / "xdg" / "ondalyre" / "ondalyre.cfg");
  EXPECT_EQ(find_config_file(root / "bin"), (root / "xdg" / "ondalyre" / "ondalyre.cfg").string());
  // The file under xdg is still there, so this shows that the one beside the program comes first.
  touch(root / "bin" / "ondalyre.cfg");
  EXPECT_EQ(find_config_file(root / "bin"), (root / "bin" / "ondalyre.cfg").string());
}

// The build puts nothing beside the programs that would hide a user's file.
TEST_F(DefaultConfigTest, BuildTreeHoldsNoConfigurationBesideThePrograms) {
  EXPECT_FALSE(fs::exists(fs::path(ONDALYRE_BINARY_DIR) / "ondalyre.cfg"));
  touch(root / "xdg" / "ondalyre" / "ondalyre.cfg");
  EXPECT_EQ(find_config_file(ONDALYRE_BINARY_DIR),
            (root / "xdg" / "ondalyre" / "ondalyre.cfg").string());
}

TEST_F(DefaultConfigTest, BankIsFoundBesideTheProgramOrUnderShare) {
  EXPECT_EQ(find_bundled_bank(root / "bin"), fs::path());
  touch(root / "share" / "ondalyre" / "ondalyre.sf2");
  EXPECT_EQ(find_bundled_bank(root / "bin"), root / "share" / "ondalyre" / "ondalyre.sf2");
  touch(root / "bin" / "ondalyre.sf2");
  EXPECT_EQ(find_bundled_bank(root / "bin"), root / "bin" / "ondalyre.sf2");
  // An empty program directory finds no bank, although both files exist by now.
  EXPECT_EQ(find_bundled_bank(fs::path()), fs::path());
}

}  // namespace
}  // namespace ondalyre
