// The four tunes, one note a line: timer divisor (1193182 / divisor Hz; 1 is a rest) and the
// note's length in ticks minus one.
#include "data/tables.h"

namespace vormix::data {

const TuneEntry TUNE_LEVEL_START[] = {
    {2416, 2},  // B4
    {2416, 2},  // B4
    {2416, 2},  // B4
    {4555, 1},  // C4
    {3616, 1},  // E4
    {4555, 1},  // C4
    {2416, 2},  // B4
    {2416, 2},  // B4
    {1, 2},     // rest
    {2416, 2},  // B4
    {2416, 2},  // B4
    {2416, 2},  // B4
    {4555, 1},  // C4
    {3616, 2},  // E4
    {4059, 2},  // D4
    {4555, 2},  // C4
    {4555, 2},  // C4
    {0, 0},
};

const TuneEntry TUNE_BONUS[] = {
    {2282, 1},  // C5
    {2033, 1},  // D5
    {1811, 1},  // E5
    {1522, 2},  // G5
    {1811, 1},  // E5
    {1522, 4},  // G5
    {0, 0},
};

const TuneEntry TUNE_DEATH[] = {
    {9122, 4},  // C3
    {1, 1},     // rest
    {9122, 4},  // C3
    {9665, 2},  // B2
    {9122, 4},  // C3
    {1, 2},     // rest
    {7671, 4},  // D#3
    {8127, 2},  // D3
    {8127, 4},  // D3
    {9122, 2},  // C3
    {9122, 4},  // C3
    {9665, 2},  // B2
    {9122, 8},  // C3
    {0, 0},
};

const TuneEntry TUNE_DOT[] = {
    {8118, 0},
    {3419, 0},
    {0, 0},
};

const TuneEntry TUNE_NONE[] = {
    {0, 0},
};

}  // namespace vormix::data
