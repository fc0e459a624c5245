// Writes the program's icon as a PNG, each sprite pixel SCALE pixels square:
// vormix_make_icon SCALE FILE.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "icons/hero_icon_png.h"

int main(int argc, char** argv) {
  using namespace vormix::frontend;
  const int scale = argc == 3 ? std::atoi(argv[1]) : 0;
  if (scale < 1 || scale > 64) {
    std::fprintf(stderr, "usage: vormix_make_icon SCALE FILE (SCALE 1..64)\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  bool ok = hero_icon_png(scale, bytes);
  std::FILE* file = ok ? std::fopen(argv[2], "wb") : nullptr;
  ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "vormix_make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
