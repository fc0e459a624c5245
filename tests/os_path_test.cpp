// A path put together for a message without std::filesystem reads as std::filesystem joins it.
#include <gtest/gtest.h>

#include "common/os.h"

namespace vormix::frontend {
namespace {

TEST(OsPathIn, JoinsAsTheFileSystemLibraryDoes) {
  for (const char* dir : {"", "/", "//", "data", "data/", "data//", "/home/player/.local/share/vormix-man", ".", "..",
                          "./", "a b", "d\xc3\xa9j\xc3\xa0"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(os_path_in(dir, "VORMIX.EXE"), utf8_path(host_path(dir) / host_path("VORMIX.EXE")));
  }
}

}  // namespace
}  // namespace vormix::frontend
