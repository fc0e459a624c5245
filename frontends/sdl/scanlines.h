// The picture as a monitor of the day showed it: its 200 lines traced at 15.7 kHz, with a dark
// gap under each. Every window row of the picture gets a brightness from where it falls in its
// picture line: the beam lights the upper BEAM_SHARE of the line, the gap under it glows at
// GAP_LEVEL. Where a picture line has fewer than two window rows the gap cannot be drawn
// without beating against the rows: it fades out towards one row a line.
#pragma once
#include <cstdint>
#include <vector>

namespace vormix::frontend {

inline constexpr double BEAM_SHARE = 0.6;
inline constexpr double GAP_LEVEL = 0.25;
inline constexpr uint32_t FULL_WEIGHT = 256;

struct Scanlines {
  bool on = false;
  std::vector<uint16_t> weight;  // for each window row of the picture, 0 .. FULL_WEIGHT
};

// The weights for a picture `rows` window rows high showing `lines` picture lines.
void scanlines_fit(Scanlines& s, int rows, int lines);
// Darkens `count` 0xRRGGBB pixels of the picture's window row `row` by its weight.
void scanlines_dim(const Scanlines& s, int row, uint32_t* pixels, int count);

}  // namespace vormix::frontend
