// The still part of the title screen: headings, the three scores, the box and the key help.
#pragma once
#include <cstdint>
#include <string_view>

#include "program.h"

namespace vormix {

inline constexpr int BOX_TOP = 6;
inline constexpr int BOX_BOTTOM = 13;
inline constexpr int BOX_LEFT = 10;
inline constexpr int BOX_RIGHT = 29;
inline constexpr int BOX_COLOUR = 12;
inline constexpr char BOX_CHAR = '\xFE';

// A text at a text cell, drawn into pages 0, 1 and 2.
struct TextLine {
  std::string_view text;
  int row;
  int column;
  int colour;
};
void draw_line(Program& p, const TextLine& line);

// A score word (tens of points) as the title prints it: "%06ld" of ten times its signed value.
// `text` gets at least the six characters drawn and a terminator.
void format_title_score(int16_t score, char (&text)[12]);

// Every text of the title screen into pages 0, 1 and 2.
void draw_title_screen(Program& p);

}  // namespace vormix
