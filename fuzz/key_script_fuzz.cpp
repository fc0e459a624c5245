// libFuzzer target: the --keys parser.
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = vormix::fuzz::check_key_script(data, size);
  if (!fault.empty()) {
    // Printed before the abort, which ends the process and makes libFuzzer save this input as a
    // crash.
    std::fprintf(stderr, "key script: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
