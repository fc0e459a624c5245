#include "sdl/gamepad.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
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
    const auto action = gamepad_event(g, button(c.button));
    ASSERT_TRUE(action.has_value()) << int{c.button};
    const auto k = game_keystroke(*action);
    ASSERT_TRUE(k.has_value()) << int{c.button};
    EXPECT_EQ(k->scan, c.scan);
    EXPECT_EQ(k->ch, c.ch);
  }
  EXPECT_FALSE(gamepad_event(g, button(SDL_CONTROLLER_BUTTON_A)).has_value());
}

TEST(GamepadEvent, TheLeftStickMovesTheCounts) {
  Gamepad g;
  g.stick_wired = true;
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

SDL_Event axis(uint8_t which, int16_t value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = which;
  e.caxis.value = value;
  return e;
}

// A stick the game port does not have steers as the cursor keys: one press each time it turns
// to a new direction past half way, the stronger axis winning; back to the middle, none.
TEST(GamepadEvent, AStickNotWiredToTheGamePortGivesTheCursorKeys) {
  Gamepad g;
  struct Step {
    uint8_t axis;
    int16_t value;
    std::optional<KeyAction> pressed;
  };
  const std::vector<Step> steps = {
      {SDL_CONTROLLER_AXIS_LEFTX, 8000, std::nullopt},      // not half way
      {SDL_CONTROLLER_AXIS_LEFTX, 30000, KeyAction::right},
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, std::nullopt},     // still right: no second press
      {SDL_CONTROLLER_AXIS_LEFTY, -20000, std::nullopt},    // up, but right is stronger
      {SDL_CONTROLLER_AXIS_LEFTX, 10000, KeyAction::up},    // now up is
      {SDL_CONTROLLER_AXIS_RIGHTX, 32767, std::nullopt},    // the right stick does not steer
      {SDL_CONTROLLER_AXIS_LEFTX, 0, std::nullopt},
      {SDL_CONTROLLER_AXIS_LEFTY, 0, std::nullopt},         // the middle
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, KeyAction::down},
      {SDL_CONTROLLER_AXIS_LEFTY, 0, std::nullopt},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, KeyAction::down},  // again after the middle: pressed again
      {SDL_CONTROLLER_AXIS_LEFTY, 0, std::nullopt},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, KeyAction::left},
  };
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(gamepad_event(g, axis(steps[i].axis, steps[i].value)), steps[i].pressed) << "step " << i;
  // Wired to the game port, the stick sends no keys: the game reads its counts.
  Gamepad wired;
  wired.stick_wired = true;
  EXPECT_FALSE(gamepad_event(wired, axis(SDL_CONTROLLER_AXIS_LEFTX, 32767)).has_value());
}

TEST(PadBindings, TheSettingsFileBindsButtonsByTheirNames) {
  Options o;
  o.settings_path = "vormix.conf";
  o.pad_settings = {{"one", "a, Start", 2},   {"pause", "y", 3},     {"quit", "b", 4}, {"two", "dpup", 5},
                    {"fullscreen", "nobutton", 6}, {"sideways", "x", 7}, {"mute", "a", 8}};
  std::vector<std::string> problems;
  const PadBindings b = resolve_pad_bindings(o, problems);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("vormix.conf:6: fullscreen: \"nobutton\" names no controller button"), std::string::npos)
      << problems[0];
  EXPECT_EQ(problems[1], "vormix.conf:7: no input \"sideways\" to bind in [pad]; ignored");
  EXPECT_EQ(problems[2], "vormix.conf:8: mute: a is bound to one already; that binding is ignored");
  const std::vector<std::pair<SDL_GameControllerButton, std::optional<KeyAction>>> cases = {
      {SDL_CONTROLLER_BUTTON_A, KeyAction::one},     {SDL_CONTROLLER_BUTTON_START, KeyAction::one},
      {SDL_CONTROLLER_BUTTON_Y, KeyAction::pause},   {SDL_CONTROLLER_BUTTON_B, KeyAction::quit},
      {SDL_CONTROLLER_BUTTON_BACK, std::nullopt},     // quit's default, replaced by the file
      {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyAction::two},  // taken from up's defaults
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyAction::down},  // a default the file left alone
      {SDL_CONTROLLER_BUTTON_X, std::nullopt},
  };
  for (const auto& [button, action] : cases)
    EXPECT_EQ(pad_action(b, button), action) << SDL_GameControllerGetStringForButton(button);
  const std::string text = pad_bindings_text(b);
  EXPECT_NE(text.find("one = a, start\n"), std::string::npos) << text;
  EXPECT_NE(text.find("up =\n"), std::string::npos) << text;
  EXPECT_NE(text.find("quit = b\n"), std::string::npos) << text;
  EXPECT_EQ(pad_bindings_text(default_pad_bindings()),
            "[pad]\nup = dpup\ndown = dpdown\nleft = dpleft\nright = dpright\none = start\ntwo =\nquit = back\n"
            "break =\npause =\nfullscreen =\nscreenshot =\nmute =\nvolume_down =\nvolume_up =\nhelp =\ninput_display =\npicture =\nsound =\nsave_replay =\ntake_over =\nslower =\nfaster =\nframe_back =\nframe_advance =\nseek_back =\nseek_forward =\nprevious_mark =\nnext_mark =\nrewind =\nseek_bar =\n");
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
  // Lets SDL read the virtual device and hands every event to the gamepad: the game keys that
  // come of them.
  std::vector<platform::KeyStroke> pump() {
    SDL_GameControllerUpdate();
    std::vector<platform::KeyStroke> keys;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
      if (const auto action = gamepad_event(pad, e))
        if (const auto k = game_keystroke(*action)) keys.push_back(*k);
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

// A controller connected after start-up is taken at once: its d-pad and its stick steer as the
// cursor keys, and the game port still has no stick.
TEST(GamepadOpen, AControllerConnectedLaterSteersAsTheCursorKeys) {
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  Gamepad pad;
  gamepad_open(pad);
  ASSERT_EQ(pad.controller, nullptr);
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  const auto pump = [&] {
    SDL_GameControllerUpdate();
    std::vector<int> scans;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0)
      if (const auto action = gamepad_event(pad, e))
        if (const auto k = game_keystroke(*action)) scans.push_back(k->scan);
    return scans;
  };
  pump();
  ASSERT_NE(pad.controller, nullptr) << "taken when it was connected";
  EXPECT_FALSE(pad.stick_wired);
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad.controller);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(pump(), std::vector<int>{0x4B});
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
  EXPECT_EQ(pump(), std::vector<int>{0x48});
  gamepad_close(pad);
  SDL_JoystickDetachVirtual(device);
  SDL_Quit();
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
