// libFuzzer target: the high-score store over any VORMIX.EXE, in a DOS directory of this
// process's own and as a memory file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vormix::fuzz::HighScoreCheck check(std::filesystem::temp_directory_path() /
                                            ("vormix-fuzz-" + std::to_string(getpid())));
  const std::string fault = check(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "high score: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
