// The captions and panels inside the title box. Every panel line is 15 characters, so each one
// covers the one before it.
#include "title/panels.h"

#include <array>
#include <string_view>

#include "data/tables.h"
#include "title/title_screen.h"

namespace vormix {
namespace {

using Panel = std::array<TextLine, 4>;

// The width is checked at compile time by panel_fits. It says nothing about columns: HELP_PANEL
// starts three rows at column 13, not 12, but those lines end in blanks, so nothing visible is
// left in column 27.
constexpr size_t PANEL_WIDTH = 15;

constexpr bool panel_fits(const Panel& panel) {
  for (const TextLine& line : panel)
    if (line.text.size() != PANEL_WIDTH) return false;
  return true;
}

constexpr Panel HELP_PANEL = {{
    {"USE CURSOR KEYS", 8, 12, 9},
    {"      OR       ", 9, 13, 9},
    {"   JOYSTICK    ", 10, 13, 9},
    {" FOR MOVEMENT  ", 11, 13, 9},
}};

constexpr Panel THANKS_PANEL = {{
    {"  THANKS TO:   ", 8, 12, 14},
    {"ALL OUR TESTERS", 9, 12, 9},
    {" AND EVERYONE  ", 10, 12, 9},
    {" WHO PLAYS IT! ", 11, 12, 9},
}};

constexpr Panel CREDITS_PANEL = {{
    {" A VORMIX TEAM ", 8, 12, 10},
    {"  PORT IN C++  ", 9, 12, 10},
    {"               ", 10, 12, 10},
    {"   HAVE FUN!   ", 11, 12, 10},
}};

constexpr Panel STARRING_PANEL = {{
    {"   STARRING    ", 8, 12, 9},
    {"               ", 9, 12, 9},
    {"  VORMIX MAN!  ", 10, 12, 14},
    {"               ", 11, 12, 9},
}};

// A line of any other length stops the build here, so a new panel has to be added to this
// condition to be checked.
static_assert(panel_fits(HELP_PANEL) && panel_fits(THANKS_PANEL) && panel_fits(CREDITS_PANEL) &&
              panel_fits(STARRING_PANEL));

constexpr std::array<std::string_view, 4> MONSTER_NAMES = {"BRUNDLEMOTTS!", "QUIMBLETT!", "ZORPLUG!", "ZUG!"};
constexpr std::string_view NAME_BLANKS = "                  ";
constexpr int NAME_ROW = 10;
// The start column is 20 minus half the length, rounded down: BRUNDLEMOTTS! has 13 characters, so
// it starts at 20 - 6 = 14 and ends at 26, and ZUG! covers 18 to 21.
constexpr int NAME_CENTRE = 20;

void draw_panel(Program& p, const Panel& panel) {
  for (const TextLine& line : panel) draw_line(p, line);
}

}  // namespace

// The index goes unchecked into both tables, so monster must be 0 to 3.
void show_monster_caption(Program& p, int monster) {
  const int colour = data::actor_colours[monster];
  const std::string_view name = MONSTER_NAMES[monster];
  // The BIOS keeps only the low four bits, so the last monster's caption (12 + 8) shows in red.
  draw_line(p, {"WITH", 8, 12, colour + 8});
  // The names differ in length, so the row is blanked first; otherwise the ends of BRUNDLEMOTTS!
  // would stay on both sides of ZORPLUG!.
  draw_line(p, {NAME_BLANKS, NAME_ROW, 11, 15});
  draw_line(p, {name, NAME_ROW, NAME_CENTRE - static_cast<int>(name.size()) / 2, colour});
}

void draw_help_panel(Program& p) { draw_panel(p, HELP_PANEL); }
void draw_thanks_panel(Program& p) { draw_panel(p, THANKS_PANEL); }
void draw_credits_panel(Program& p) { draw_panel(p, CREDITS_PANEL); }
void draw_starring_panel(Program& p) { draw_panel(p, STARRING_PANEL); }

}  // namespace vormix
