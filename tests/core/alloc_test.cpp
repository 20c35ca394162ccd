// The allocation limit and the exit status of a failed allocation.
#include "core/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ondalyre {
namespace {

TEST(AllocDeathTest, SizeLimitEndsTheProcess) {
  struct Case {
    size_t n;
    // Searched for as a regular expression in the child's stderr, so part of the text is enough.
    const char* message;
  } cases[] = {
      {ALLOC_SIZE_LIMIT + 1, "Strange, I feel like allocating 4194305 bytes. This must be a bug."},
      {static_cast<size_t>(-8), "Strange, I feel like allocating -8 bytes"},
  };
  // The limit is 4194304, so one more is refused. The cast of -8 wraps to a huge size_t, which the
  // message prints as signed.
  for (const Case& c : cases)
    EXPECT_EXIT(alloc_or_exit(c.n), ::testing::ExitedWithCode(10), c.message);
  EXPECT_EXIT(realloc_or_exit(nullptr, ALLOC_SIZE_LIMIT + 1), ::testing::ExitedWithCode(10),
              "Strange");
}

TEST(AllocTest, LimitItselfIsAllowed) {
  MallocPtr<void> block(alloc_or_exit(ALLOC_SIZE_LIMIT));
  EXPECT_NE(block, nullptr);
  // A null string is copied as an empty one, not returned as null.
  MallocPtr<char> empty(strdup_or_exit(nullptr));
  EXPECT_STREQ(empty.get(), "");
}

}  // namespace
}  // namespace ondalyre
