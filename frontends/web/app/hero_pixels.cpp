// Prints the program's icon, the hero drawn by frontends/icons/hero_icon.cpp, as ICON_SIZE lines
// of ICON_SIZE 0xAARRGGBB words in hex: the page's icons are scaled from it (make_icons.mjs).
#include <cstdio>
#include <vector>

#include "icons/hero_icon.h"

int main() {
  using namespace vormix::frontend;
  const std::vector<uint32_t> argb = hero_icon_argb(1);
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x)
      std::printf("%s%08x", x == 0 ? "" : " ", static_cast<unsigned>(argb[static_cast<size_t>(y * ICON_SIZE + x)]));
    std::printf("\n");
  }
  return 0;
}
