/*
 * Writes strings to the text console and checks three results: the characters and attributes in
 * the cells, the cursor, and the text that text_render makes of the screen. Cell and window
 * coordinates start at 1 and refer to the whole screen, even while a smaller window is set.
 * Setting a window also moves the cursor to its top left corner, which several tests rely on to
 * place their text.
 */
#include "platform/text_console.h"

#include <gtest/gtest.h>

#include <string>

namespace vormix::platform {
namespace {

class TextConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { text_reset(con); }
  std::string row_text(int row, int from = 1, int to = TEXT_COLUMNS) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(text_cell(con, c, row).ch);
    return s;
  }
  TextConsole con;
};

TEST_F(TextConsoleTest, LineFeedOnlyMovesDownAndCarriageReturnGoesToTheWindowEdge) {
  text_window(con, 2, 2, 80, 25);
  EXPECT_EQ(con.x, 2);
  EXPECT_EQ(con.y, 2);
  // The line feed keeps the column, so CD lands in columns 4 and 5; the carriage return goes to
  // column 2, not 1.
  text_puts(con, "AB\nCD\rE");
  EXPECT_EQ(row_text(2, 1, 4), " AB ");
  EXPECT_EQ(row_text(3, 1, 6), " E CD ");
  EXPECT_EQ(con.x, 3);
  EXPECT_EQ(con.y, 3);
}

TEST_F(TextConsoleTest, ColoursGoIntoTheAttributeOfEachCellWritten) {
  text_colour(con, 15);
  text_background(con, 1);
  text_puts(con, "X");
  text_background(con, 4);
  text_puts(con, "Y");
  text_colour(con, 0x1E);
  text_puts(con, "Z");
  EXPECT_EQ(text_cell(con, 1, 1).attr, 0x1F);
  EXPECT_EQ(text_cell(con, 2, 1).attr, 0x4F);
  EXPECT_EQ(text_cell(con, 3, 1).attr, 0x4E) << "only the low four bits are a colour";
  EXPECT_EQ(text_cell(con, 4, 1).attr, 0x07);
}

TEST_F(TextConsoleTest, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  text_puts(con, "OUTSIDE");
  text_window(con, 11, 3, 15, 4);
  text_background(con, 2);
  // Nine characters in a window of five by two leave one cell free, so J is the one that triggers
  // the scroll.
  text_puts(con, "ABCDEFGHI");
  EXPECT_EQ(row_text(3, 11, 15), "ABCDE");
  EXPECT_EQ(row_text(4, 11, 15), "FGHI ");
  EXPECT_EQ(con.x, 15);
  text_puts(con, "J");
  EXPECT_EQ(row_text(3, 11, 15), "FGHIJ") << "filling the last cell scrolls the window";
  EXPECT_EQ(row_text(4, 11, 15), "     ");
  EXPECT_EQ(text_cell(con, 12, 4).attr, 0x27) << "the new line is blank in the current colours";
  EXPECT_EQ(con.x, 11);
  EXPECT_EQ(con.y, 4);
  text_puts(con, "K\n");
  EXPECT_EQ(row_text(3, 11, 15), "K    ");
  EXPECT_EQ(row_text(1, 1, 7), "OUTSIDE");
  EXPECT_EQ(text_cell(con, 16, 3).ch, ' ');
}

TEST_F(TextConsoleTest, RefusesAWindowOffTheScreen) {
  // Each call has one bad edge: left 0, right 81, then left beyond right. The full-screen window
  // from the reset must remain.
  text_window(con, 0, 1, 80, 25);
  text_window(con, 5, 5, 81, 25);
  text_window(con, 9, 5, 8, 25);
  EXPECT_EQ(con.left, 1);
  EXPECT_EQ(con.right, 80);
  EXPECT_EQ(con.bottom, 25);
}

TEST_F(TextConsoleTest, PlainRenderStripsTrailingBlanksUpToTheLastUsedRow) {
  text_puts(con, "\nPlease run \xFE  \n\r");
  // The last line end belongs to row 3, which is empty but holds the cursor.
  EXPECT_EQ(text_render(con, false), "\nPlease run \u25A0\n\n");
}

TEST_F(TextConsoleTest, BoxCharactersBecomeUnicode) {
  text_puts(con, "\xC9\xCD\xBB\xBA\xC8\xBC");
  EXPECT_EQ(text_render(con, false), "\u2554\u2550\u2557\u2551\u255A\u255D\n");
}

TEST_F(TextConsoleTest, AnsiRenderColoursEachRunAndResetsAtLineEnd) {
  text_window(con, 2, 1, 80, 25);
  text_colour(con, 15);
  text_background(con, 1);
  text_puts(con, "AB");
  text_background(con, 4);
  text_puts(con, "  ");
  text_colour(con, 6);
  text_background(con, 8);
  text_puts(con, "c\n\r");
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so background 1 becomes 44
  // and 4 becomes 41. Column 1 has the default attribute and gets no escape.
  const std::string expected = " \x1b[97;44mAB\x1b[97;41m  \x1b[33;100mc\x1b[0m\n\n";
  EXPECT_EQ(text_render(con, true), expected);
  EXPECT_EQ(text_render(con, false), " AB  c\n\n");
}

TEST_F(TextConsoleTest, ColouredBlankRowsCountAsUsed) {
  text_window(con, 1, 3, 80, 25);
  text_background(con, 4);
  text_puts(con, "  ");
  // Moves the cursor back to row 1, so it no longer rests on the coloured row.
  text_window(con, 1, 1, 80, 25);
  EXPECT_EQ(text_render(con, false), "\n\n\n") << "the blanks show nothing in plain text";
  EXPECT_EQ(text_render(con, true), "\n\n\x1b[37;41m  \x1b[0m\n");
}

}  // namespace
}  // namespace vormix::platform
