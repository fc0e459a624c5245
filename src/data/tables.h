// The game's constant tables.
#pragma once
#include <array>
#include <cstdint>

#include "data/mask.h"

namespace vormix::data {

using Frame = Mask16;
using TileLayer = std::array<uint8_t, 8>;

// Maze: 25 rows of 40 tile indices (0 open, 1..35 wall pieces).
extern const std::array<std::array<uint8_t, 40>, 25> tile_map;
extern const std::array<TileLayer, 36> wall_fill_tiles;  // painted in colour 1
extern const std::array<TileLayer, 36> wall_edge_tiles;  // painted in colour 15

extern const Mask16 dot_mask;
extern const Mask16 pill_mask;
// 0..236 dots (5764 three times), 237..240 pills, 241 fruit spot, 242..249 fruit icons,
// 250..251 spare-life icons.
extern const std::array<uint16_t, 252> spot_list;
inline constexpr std::array<uint16_t, 4> PILL_SPOTS = {967, 995, 7047, 7075};

// Sprite frame sets.
extern const std::array<Frame, 4> hero_open_frames;
extern const std::array<Frame, 5> hero_shut_frames;
extern const std::array<Frame, 4> monster_body_frames;
extern const std::array<Frame, 4> frightened_face_frames;
extern const std::array<Frame, 4> monster_eyes_frames;
inline constexpr uint16_t PUPIL_PATTERN = 0x366C;

// Icons 1..9 (index 0..8): layer 1 then layer 2.
struct Icon {
  Mask16 layer1;
  Mask16 layer2;
};
extern const std::array<Icon, 9> icon_sprites;

extern const std::array<Mask16, 12> points_masks;
inline constexpr std::array<int16_t, 12> points_values = {20, 40, 80, 160, 10, 20, 50, 100, 200, 500, 750, 900};
inline constexpr std::array<std::array<uint8_t, 2>, 8> fruit_colours = {
    {{2, 4}, {2, 12}, {2, 14}, {6, 10}, {6, 15}, {10, 12}, {2, 5}, {14, 0}}};

// Actor start data, actors 0..3 the monsters, 4 the hero.
inline constexpr std::array<int16_t, 5> start_pos = {3619, 4179, 3861, 3857, 5139};
inline constexpr std::array<int16_t, 5> start_dir = {0, 2, 1, 3, 2};
inline constexpr std::array<int16_t, 5> actor_colours = {4, 1, 2, 12, 14};

// Tunes: (timer divisor, ticks - 1) pairs ended by divisor 0.
struct TuneEntry {
  uint16_t divisor;
  uint16_t ticks;
};
extern const TuneEntry TUNE_LEVEL_START[];
extern const TuneEntry TUNE_BONUS[];
extern const TuneEntry TUNE_DEATH[];
extern const TuneEntry TUNE_DOT[];
extern const TuneEntry TUNE_NONE[];  // the empty tune the player starts on

}  // namespace vormix::data
