// libFuzzer target: the settings file's reader and its write-back merge.
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = vormix::fuzz::check_settings(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "settings: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
