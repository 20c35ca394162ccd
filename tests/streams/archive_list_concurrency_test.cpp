// The archive list shared by synthesizers on several threads: one thread adds
// and expands archive names (as the GUI does with dropped files) while others
// open and read members of archives in the list.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "streams/archive_list.h"
#include "streams/archive_lookup.h"
#include "streams/archive_test_util.h"
#include "support/deflate_bytes.h"

namespace ondalyre {
namespace {

using test::Bytes;
using test::text_of;

class ConcurrentArchiveList : public ::testing::Test {
 protected:
  void SetUp() override { free_archive_list(); }
  void TearDown() override { free_archive_list(); }
  test::TempDir dir;
};

// The member's bytes, or "<null>" when it does not open.
std::string member_bytes(const std::string& name) {
  StreamPtr member = open_archive_member(name.c_str(), nullptr);
  return member ? test::read_all(member.get(), 1000) : "<null>";
}

TEST_F(ConcurrentArchiveList, AddingAndExpandingWhileOthersReadMembers) {
  const Bytes song = test::sample_data(20000, 41);
  const Bytes small = test::sample_data(300, 42);
  const Bytes tar = test::tar_archive({{"tune.mid", song}});
  // Members of the tgz are kept in memory, those of the zip are read from
  // its file: both are read by two threads at once.
  const std::vector<std::string> shared = {
      dir.file("shared.tgz", text_of(test::deflate_bytes(tar.data(), tar.size(), 6, 31))) +
          "#tune.mid",
      dir.file("shared.zip", text_of(test::zip_archive({{"tune.mid", song, test::ZIP_DEFLATE}}))) +
          "#tune.mid",
  };
  std::vector<std::string> packs;
  for (int i = 0; i < 40; ++i) {
    const Bytes bytes = i % 2 ? test::tar_archive({{"a.mid", small}})
                              : test::zip_archive({{"a.mid", small, test::ZIP_DEFLATE}});
    packs.push_back(
        dir.file("pack" + std::to_string(i) + (i % 2 ? ".tar" : ".zip"), text_of(bytes)));
  }

  std::atomic<bool> adding{true};
  std::atomic<int> failures{0};
  std::thread adder([&] {
    for (const std::string& pack : packs) {
      if (expand_file_names({pack}) != std::vector<std::string>{pack + "#a.mid"}) ++failures;
      if (archive_list_add(pack.c_str()) != 0) ++failures;
    }
    adding = false;
  });
  auto reader = [&](size_t first) {
    for (int round = 0; round < 10 || adding; ++round) {
      for (size_t i = 0; i < shared.size(); ++i)
        if (member_bytes(shared[(first + i) % shared.size()]) != text_of(song)) ++failures;
      const std::string& pack = packs[static_cast<size_t>(round) % packs.size()];
      if (member_bytes(pack + "#a.mid") != text_of(small)) ++failures;
      int index = -1;
      if (!archive_list_find((pack + "#a.mid").c_str(), &index) || index != 0) ++failures;
    }
  };
  std::thread reader_a(reader, 0);
  std::thread reader_b(reader, 1);
  adder.join();
  reader_a.join();
  reader_b.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace ondalyre
