// What the window adds to a replay it plays (--play): the speed, a quarter to eight times real
// time, and "take over", which stops feeding the replay's input and lets the player play on from
// the moment shown. And, in any run, the key that keeps the game played so far as a replay.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "sdl/key_bindings.h"

namespace vormix::frontend {

struct WindowHost;

// The speeds of a playback, in quarters of real time.
inline constexpr int PLAYBACK_QUARTERS[] = {1, 2, 4, 8, 16, 32};
inline constexpr int REAL_TIME_SPEED = 2;  // the index of 4 quarters

struct ReplayViewer {
  int speed = REAL_TIME_SPEED;  // into PLAYBACK_QUARTERS
};

// "1/4X" ... "8X".
std::string speed_name(int speed);

// True while the window plays a replay's input (not after the player took it over): the player's
// own game input goes nowhere then.
bool fed_by_replay(const WindowHost& h);

// A key of the viewer's (in a playback) or the one that saves the replay; false for any other.
bool viewer_action(WindowHost& h, platform::Machine& m, KeyAction action, bool repeat);

}  // namespace vormix::frontend
