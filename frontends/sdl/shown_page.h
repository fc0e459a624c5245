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

// The byte columns (8 pixels each, bit n for columns 8n .. 8n + 7) of each row that changed.
using RowChanges = std::array<uint64_t, platform::SCREEN_HEIGHT>;

// Brings `pixels` up to date with the machine's picture and says where it changed.
void shown_page_update(ShownPage& s, const platform::Ega& ega, RowChanges& changes);

}  // namespace vormix::frontend
