#include "sdl/gamepad.h"

#include <SDL2/SDL.h>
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

// A controller SDL itself emulates, as one plugged in before the program starts.
class VirtualController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    gamepad_close(pad);
    SDL_JoystickDetachVirtual(device);
    SDL_Quit();
  }
  // Lets SDL read the virtual device and hands every event to the gamepad.
  std::vector<platform::KeyStroke> pump() {
    SDL_GameControllerUpdate();
    std::vector<platform::KeyStroke> keys;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
      if (const auto k = gamepad_event(pad, e)) keys.push_back(*k);
    return keys;
  }
  SDL_Joystick* joystick() { return SDL_GameControllerGetJoystick(pad.controller); }
  int device = -1;
  Gamepad pad;
};

TEST_F(VirtualController, AControllerAtStartUpIsAStickAtRestWhoseMovesAndButtonsArrive) {
  gamepad_open(pad);
  ASSERT_NE(pad.controller, nullptr);
  EXPECT_TRUE(pad.stick_wired);
  EXPECT_EQ(pad.x, STICK_CENTRE);
  EXPECT_EQ(pad.y, STICK_CENTRE);

  SDL_JoystickSetVirtualAxis(joystick(), SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(joystick(), SDL_CONTROLLER_AXIS_LEFTY, 32767);
  pump();
  EXPECT_EQ(pad.x, 50);
  EXPECT_EQ(pad.y, 550);

  SDL_JoystickSetVirtualButton(joystick(), SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  auto keys = pump();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, '1');
  SDL_JoystickSetVirtualButton(joystick(), SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(joystick(), SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
  keys = pump();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].scan, 0x4B);
}

TEST_F(VirtualController, AnUnpluggedStickComesToRestInsteadOfRunningAway) {
  gamepad_open(pad);
  SDL_JoystickSetVirtualAxis(joystick(), SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pump();
  EXPECT_EQ(pad.x, 550);
  SDL_JoystickDetachVirtual(device);
  device = -1;
  pump();
  EXPECT_EQ(pad.controller, nullptr);
  EXPECT_EQ(pad.x, STICK_CENTRE);
  EXPECT_EQ(pad.y, STICK_CENTRE);
  EXPECT_TRUE(pad.stick_wired);  // the game port keeps its stick, at rest
}

TEST(GamepadOpen, WithoutAControllerTheGamePortHasNoStick) {
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  Gamepad pad;
  gamepad_open(pad);
  EXPECT_EQ(pad.controller, nullptr);
  EXPECT_FALSE(pad.stick_wired);
  SDL_Quit();
}

}  // namespace
}  // namespace vormix::frontend
