// Codes and constants shared across the game.
#pragma once
#include <cstdint>

namespace vormix {

// Directions; the reverse of d is d ^ 2.
inline constexpr int16_t DIR_UP = 0;
inline constexpr int16_t DIR_RIGHT = 1;
inline constexpr int16_t DIR_DOWN = 2;
inline constexpr int16_t DIR_LEFT = 3;
inline constexpr int16_t DIR_NONE = 4;

// Monster modes; a monster is deadly to touch while its mode is below 2.
inline constexpr int16_t MODE_CHASE = 0;
inline constexpr int16_t MODE_ROAM = 1;
inline constexpr int16_t MODE_FRIGHT = 2;
inline constexpr int16_t MODE_EYES = 4;
inline constexpr int16_t MODE_PEN = 8;

// read_key results besides the four directions.
inline constexpr int16_t KEY_NONE = -1;
inline constexpr int16_t KEY_QUIT = -2;
inline constexpr int16_t KEY_OTHER = -3;

// run_title's answer for leaving the program (else the player count 0, 1 or 2).
inline constexpr int16_t TITLE_QUIT = -1;

// Page segments.
inline constexpr uint16_t PAGE_0 = 0xA000;
inline constexpr uint16_t PAGE_1 = 0xA200;
inline constexpr uint16_t PAGE_2 = 0xA400;
inline constexpr uint16_t PAGE_3 = 0xA600;
constexpr uint8_t page_number(uint16_t segment) { return static_cast<uint8_t>((segment - 0xA000) >> 9); }

inline constexpr int HERO = 4;
inline constexpr int ACTOR_COUNT = 5;
inline constexpr int NO_ACTOR = -1;

// Places in the maze.
inline constexpr int16_t PEN_HOME_COL = 19;
inline constexpr int16_t PEN_HOME_ROW = 12;
inline constexpr int16_t PEN_EXIT_COL = 24;
inline constexpr int16_t PEN_EXIT_ROW = 12;
inline constexpr int16_t PEN_EXIT_POS = 3864;
inline constexpr uint16_t FRUIT_SPOT = 3854;
inline constexpr int16_t FRUIT_LIFETIME = 700;
inline constexpr int16_t START_LIVES = 3;
inline constexpr int16_t DOTS_PER_LEVEL = 239;

// Tunnel wrap points in column 19.
inline constexpr uint16_t TUNNEL_TOP_ENTRY = 339;
inline constexpr uint16_t TUNNEL_BOTTOM_ENTRY = 7539;
inline constexpr uint16_t TUNNEL_BOTTOM_LIMIT = 7259;

// Game port.
inline constexpr uint16_t JOYSTICK_TIMEOUT = 0x8000;
inline constexpr uint16_t JOYSTICK_PRESENT_LIMIT = 1000;
inline constexpr int JOY_DEAD_ZONE = 50;

}  // namespace vormix
