// The shown EGA page as pixels, decoded again only where display memory or the palette changed
// since the last look: a frame in play changes a few rows, and decoding all 64,000 pixels
// sixty times a second would be most of the program's work.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/ega.h"

namespace vormix::frontend {

struct ShownPage {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(platform::SCREEN_WIDTH * platform::SCREEN_HEIGHT);  // 0xRRGGBB
  std::vector<uint32_t> words = std::vector<uint32_t>(platform::VISIBLE_BYTES);  // display memory as last decoded
  std::array<uint8_t, 16> palette{};
  int page = -1;  // the page last decoded; -1: none yet
};

// Picture columns [x0, x1) of one row that changed; x0 == x1 when none did.
struct RowChange {
  int x0 = 0, x1 = 0;
};

// Brings `pixels` up to date with the machine's picture; `changes` gets one entry per row.
void shown_page_update(ShownPage& s, const platform::Ega& ega, std::array<RowChange, platform::SCREEN_HEIGHT>& changes);

}  // namespace vormix::frontend
