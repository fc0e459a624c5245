// Checks captured speaker sound for clicks and false notes and prints what it found as JSON:
//   sound_check FILE [--rate HZ]
// FILE is a WAV file (16-bit PCM or 32-bit float) or raw signed 16-bit little-endian mono at
// HZ samples a second (default 48000), as SDL's disk sound driver writes it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound_check/sound_check.h"

int main(int argc, char** argv) {
  std::string path;
  int rate = 48000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rate" && i + 1 < argc) {
      rate = std::atoi(argv[++i]);
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      path = a;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty() || rate < 8000 || rate > 384000) {
    std::fprintf(stderr, "usage: sound_check FILE [--rate HZ]\n");
    return 2;
  }
  std::vector<float> samples;
  std::string error;
  if (!vormix::sound_check::read_samples(path, rate, samples, rate, error)) {
    std::fprintf(stderr, "sound_check: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", vormix::sound_check::to_json(vormix::sound_check::check(samples, rate)).c_str());
  return 0;
}
