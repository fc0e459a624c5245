#include "sdl/gamepad.h"

#include <gtest/gtest.h>

#include <vector>

namespace vormix::frontend {
namespace {

TEST(StickCount, TheStickSpansTheGamePortScaleAroundItsCentre) {
  struct Case {
    int16_t axis;
    uint16_t count;
  };
  const std::vector<Case> cases = {
      {0, 300}, {-32768, 50}, {-32767, 50}, {32767, 550}, {16384, 425}, {-16384, 175}, {60, 300}, {-60, 300}, {100, 301},
  };
  for (const Case& c : cases) EXPECT_EQ(stick_count(c.axis), c.count) << c.axis;
  // Always well below the start-up test's 1000, so a connected controller counts as a joystick,
  // and never the 32768 of an axis that does not answer.
  for (int a = -32768; a <= 32767; a += 97) {
    const uint16_t n = stick_count(static_cast<int16_t>(a));
    ASSERT_GE(n, 50);
    ASSERT_LE(n, 550);
  }
}

TEST(StickCount, TheGamesDeadZoneIsAFifthOfTheWayToTheEdge) {
  // The game steers when a count is more than 50 from the centre it read at start-up.
  EXPECT_LE(stick_count(6553), STICK_CENTRE + 50);
  EXPECT_GT(stick_count(7000), STICK_CENTRE + 50);
  EXPECT_GE(stick_count(-6553), STICK_CENTRE - 50);
  EXPECT_LT(stick_count(-7000), STICK_CENTRE - 50);
}

SDL_Event button(uint8_t which) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = which;
  return e;
}

TEST(GamepadEvent, ButtonsSendTheKeysOfTheGame) {
  struct Case {
    uint8_t button;
    int scan, ch;
  };
  const std::vector<Case> cases = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x48, 0},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x50, 0},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x4B, 0}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x4D, 0},
      {SDL_CONTROLLER_BUTTON_START, 0x02, '1'},   {SDL_CONTROLLER_BUTTON_BACK, 0x10, 'q'},
  };
  Gamepad g;
  for (const Case& c : cases) {
    const auto k = gamepad_event(g, button(c.button));
    ASSERT_TRUE(k.has_value()) << int{c.button};
    EXPECT_EQ(k->scan, c.scan);
    EXPECT_EQ(k->ch, c.ch);
  }
  EXPECT_FALSE(gamepad_event(g, button(SDL_CONTROLLER_BUTTON_A)).has_value());
}

TEST(GamepadEvent, TheLeftStickMovesTheCounts) {
  Gamepad g;
  g.x = g.y = STICK_CENTRE;
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  e.caxis.value = 32767;
  EXPECT_FALSE(gamepad_event(g, e).has_value());
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  e.caxis.value = -32768;
  gamepad_event(g, e);
  e.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTX;  // the right stick is not the joystick
  e.caxis.value = 0;
  gamepad_event(g, e);
  EXPECT_EQ(g.x, 550);
  EXPECT_EQ(g.y, 50);
}

}  // namespace
}  // namespace vormix::frontend
