#include "platform/padded_digits.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace vormix::platform {
namespace {

// The text must stay byte for byte what printf wrote: hashes and scores are compared as text.
TEST(PaddedDigits, MatchesPrintf) {
  const int64_t values[] = {0, 7, -7, 99999, 100000, -99999, -100000, 123456789, -327680, INT64_MAX, INT64_MIN + 1};
  for (const int64_t v : values) {
    for (const int width : {1, 6, 12}) {
      char mine[32], theirs[32];
      write_padded(mine, v, width);
      std::snprintf(theirs, sizeof theirs, "%0*" PRId64, width, v);
      EXPECT_STREQ(mine, theirs) << v << " " << width;
    }
  }
  const uint64_t words[] = {0, 1, 0xabc, 0x0123456789abcdefull, 0xfedcba9876543210ull, UINT64_MAX};
  for (const uint64_t w : words) {
    char mine[17], theirs[17];
    write_hex16(mine, w);
    std::snprintf(theirs, sizeof theirs, "%016" PRIx64, w);
    EXPECT_STREQ(mine, theirs) << w;
  }
}

}  // namespace
}  // namespace vormix::platform
