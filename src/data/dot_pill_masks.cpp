// The dot and the power pill, both centred in their 16 x 16 cell; each row a 16-bit value, left
// pixel in the top bit.
#include "data/tables.h"

namespace vormix::data {
namespace {

constexpr Mask16 mask_from_rows(const std::array<uint16_t, 16>& rows) {
  Mask16 m{};
  for (int r = 0; r < 16; ++r) {
    m.bytes[2 * r] = static_cast<uint8_t>(rows[r] >> 8);
    m.bytes[2 * r + 1] = static_cast<uint8_t>(rows[r] & 0xFF);
  }
  return m;
}

}  // namespace

// A 4 x 4 dot with its corners cut.
const Mask16 dot_mask = mask_from_rows({
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0180,  //  6 .......##.......
    0x03C0,  //  7 ......####......
    0x03C0,  //  8 ......####......
    0x0180,  //  9 .......##.......
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
});

// An 8 x 8 disc.
const Mask16 pill_mask = mask_from_rows({
    0x0000, 0x0000, 0x0000, 0x0000,
    0x03C0,  //  4 ......####......
    0x07E0,  //  5 .....######.....
    0x0FF0,  //  6 ....########....
    0x0FF0,  //  7 ....########....
    0x0FF0,  //  8 ....########....
    0x0FF0,  //  9 ....########....
    0x07E0,  // 10 .....######.....
    0x03C0,  // 11 ......####......
    0x0000, 0x0000, 0x0000, 0x0000,
});

}  // namespace vormix::data
