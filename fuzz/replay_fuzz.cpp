// libFuzzer target: the replay reader and writer.
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = vormix::fuzz::check_replay(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "replay: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
