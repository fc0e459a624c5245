// The 80 x 25 text screen and its console window: output goes to the cursor, wraps at the
// window's right edge and scrolls the window up when it passes the bottom.
#include "platform/text_console.h"

#include "platform/font.h"

namespace vormix::platform {
namespace {

constexpr uint8_t DEFAULT_ATTR = 0x07;

// Unchecked, unlike text_cell: callers must keep the 1-based position on the screen. Column 80 of
// row 25 gives 24 * 80 + 79 = 1999, the last element.
TextCell& cell(TextConsole& con, int column, int row) {
  return con.cells[static_cast<size_t>((row - 1) * TEXT_COLUMNS + (column - 1))];
}

void scroll_window_up(TextConsole& con) {
  // Going from the top down reads each row before it is overwritten. In a window one row high this
  // loop does nothing and the row is just blanked.
  for (int row = con.top; row < con.bottom; ++row)
    for (int col = con.left; col <= con.right; ++col) cell(con, col, row) = cell(con, col, row + 1);
  // The freed row takes the current attribute, not that of the text that left it.
  for (int col = con.left; col <= con.right; ++col) cell(con, col, con.bottom) = {' ', con.attr};
}

void line_feed(TextConsole& con) {
  // The column is left alone, so starting a fresh line takes both '\r' and '\n'.
  if (con.y < con.bottom) {
    ++con.y;
  } else {
    scroll_window_up(con);
  }
}

// Three bytes at most, which covers code points up to 0xFFFF: 0x2550 becomes E2 95 90.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// EGA colour order (blue, green, red bits) to the ANSI order (red, green, blue bits).
constexpr int ANSI_HUE[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  // Attribute 0x1E has foreground 14, giving 90 + ANSI_HUE[6] = 93, and background 1, giving 40 +
  // 4 = 44.
  const int fg_code = (fg < 8 ? 30 : 90) + ANSI_HUE[fg & 7];
  const int bg_code = (bg < 8 ? 40 : 100) + ANSI_HUE[bg & 7];
  return "\x1b[" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

bool row_used(const TextConsole& con, int row) {
  if (row == con.y) return true;
  for (int col = 1; col <= TEXT_COLUMNS; ++col) {
    const TextCell& c = text_cell(con, col, row);
    if (c.ch != ' ' || c.attr != DEFAULT_ATTR) return true;
  }
  return false;
}

// One screen row; blanks in the default colours at its end are dropped (in colour they would
// show nothing either).
std::string render_row(const TextConsole& con, int row, bool ansi) {
  int end = TEXT_COLUMNS;
  while (end > 0) {
    const TextCell& c = text_cell(con, end, row);
    if (c.ch != ' ' || (ansi && c.attr != DEFAULT_ATTR)) break;
    --end;
  }
  std::string out;
  bool coloured = false;
  // No attribute equals -1, so the first cell always starts a run; in the default colours that run
  // emits no escape.
  int run_attr = -1;
  for (int col = 1; col <= end; ++col) {
    const TextCell& c = text_cell(con, col, row);
    if (ansi && c.attr != run_attr) {
      run_attr = c.attr;
      if (c.attr == DEFAULT_ATTR) {
        if (coloured) out += "\x1b[0m";
        coloured = false;
      } else {
        out += sgr(c.attr);
        coloured = true;
      }
    }
    append_utf8(out, cp437_to_unicode(c.ch));
  }
  // Resetting before the caller's newline keeps this row's colour out of the next, which starts by
  // assuming the defaults.
  if (coloured) out += "\x1b[0m";
  return out;
}

}  // namespace

void text_reset(TextConsole& con) {
  con.cells.fill(TextCell{});
  con.left = 1;
  con.top = 1;
  con.right = TEXT_COLUMNS;
  con.bottom = TEXT_ROWS;
  con.x = 1;
  con.y = 1;
  con.attr = DEFAULT_ATTR;
}

void text_window(TextConsole& con, int left, int top, int right, int bottom) {
  // Like the library call, a window that does not fit the screen is refused.
  if (left < 1 || top < 1 || right > TEXT_COLUMNS || bottom > TEXT_ROWS || left > right || top > bottom) return;
  // Only the window and cursor change; the cells and the current attribute stay.
  con.left = left;
  con.top = top;
  con.right = right;
  con.bottom = bottom;
  con.x = left;
  con.y = top;
}

void text_colour(TextConsole& con, uint8_t foreground) {
  con.attr = static_cast<uint8_t>((con.attr & 0xF0) | (foreground & 0x0F));
}

void text_background(TextConsole& con, uint8_t background) {
  con.attr = static_cast<uint8_t>((con.attr & 0x0F) | (background & 0x0F) << 4);
}

void text_puts(TextConsole& con, const char* text) {
  for (; *text != '\0'; ++text) {
    const auto ch = static_cast<uint8_t>(*text);
    // The character is digested before its colours, and before control characters are told apart,
    // so '\n' and '\r' count too.
    if (!con.varying) con.written_digest = digest_byte(digest_byte(con.written_digest, ch), con.attr);
    if (ch == '\n') {
      line_feed(con);
    } else if (ch == '\r') {
      con.x = con.left;
    } else {
      cell(con, con.x, con.y) = {ch, con.attr};
      // Wrapping happens at once, so x never rests beyond the right edge, where the next cell
      // write would land outside the window. Filling the bottom right corner therefore scrolls
      // immediately.
      if (++con.x > con.right) {
        con.x = con.left;
        line_feed(con);
      }
    }
  }
}

const TextCell& text_cell(const TextConsole& con, int column, int row) {
  // Static, because the returned reference must outlive the call.
  static const TextCell outside{};
  if (column < 1 || column > TEXT_COLUMNS || row < 1 || row > TEXT_ROWS) return outside;
  return con.cells[static_cast<size_t>((row - 1) * TEXT_COLUMNS + (column - 1))];
}

std::string text_render(const TextConsole& con, bool ansi) {
  int last = 0;
  // Searches upwards and stops at the first used row; the cursor's row counts even when blank.
  for (int row = TEXT_ROWS; row >= 1 && last == 0; --row)
    if (row_used(con, row)) last = row;
  std::string out;
  for (int row = 1; row <= last; ++row) {
    out += render_row(con, row, ansi);
    out += '\n';
  }
  return out;
}

}  // namespace vormix::platform
