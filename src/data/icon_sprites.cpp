// The status-line icons: the eight bonus fruits and the spare life. Each picture marks the pixels
// of its first layer with one letter and those of its second with another; the caller chooses
// the two colours (the fruits' are in fruit_colours).
#include "data/tables.h"

namespace vormix::data {
namespace {

constexpr Icon two_layers(const char* art, char layer1, char layer2) {
  return {mask_from_art(art, layer1), mask_from_art(art, layer2)};
}

constexpr Icon one_layer(const char* art, char layer1) { return {mask_from_art(art, layer1), {}}; }

}  // namespace

// clang-format off
const std::array<Icon, 9> icon_sprites = {
    // 1 cherries: stems 'g', cherries 'r'
    two_layers(
        "................"
        "................"
        ".........ggg...."
        ".......ggg.g...."
        "......g....g...."
        ".....g.....g...."
        "....g.......g..."
        "...g........g..."
        "..rgrr....rrgrr."
        ".rrrrrr..rrrrrr."
        ".rrrrrr..rrrrrr."
        ".rrrrrr..rrrrrr."
        ".rrrrrr..rrrrrr."
        "..rrrr....rrrr.."
        "................"
        "................", 'g', 'r'),
    // 2 strawberry: leaves 'g', berry 'r' with its seeds left dark
    two_layers(
        "................"
        ".......gg......."
        "....gggggggg...."
        "...gggggggggg..."
        "..rrrggrrggrrr.."
        ".rrrrrrrrrrrrrr."
        ".rr.rrr.rrr.rrr."
        ".rrrrrrrrrrrrrr."
        "..rrr.rrr.rrr.r."
        "..rrrrrrrrrrrr.."
        "...rr.rrr.rrr..."
        "...rrrrrrrrrr..."
        "....rrr.rrrr...."
        ".....rrrrrr....."
        "......rrrr......"
        "................", 'g', 'r'),
    // 3 bananas: stem 'g', bunch 'y'
    two_layers(
        "................"
        "...........ggg.."
        "..........gggg.."
        "..........yy.y.."
        ".........yyy.yy."
        ".........yyy.yy."
        "........yyyy.yy."
        ".......yyyy.yyy."
        "......yyyy.yyy.."
        ".yy..yyyy.yyyy.."
        ".yyyyyyy.yyyy..."
        "..yyyyy.yyyy...."
        "...yy.yyyyy....."
        "....yyyyyy......"
        "................"
        "................", 'g', 'y'),
    // 4 pear: stalk 's', fruit 'p'
    two_layers(
        "................"
        "........ss......"
        ".......ss......."
        "......pppp......"
        ".....pppppp....."
        ".....pppppp....."
        "....pppppppp...."
        "...pppppppppp..."
        "..pppppppppppp.."
        "..pppppppppppp.."
        "..pppppppppppp.."
        "..pppppppppppp.."
        "...pppppppppp..."
        "....pppppppp...."
        "................"
        "................", 's', 'p'),
    // 5 pretzel: pretzel 'p', salt grains 's'
    two_layers(
        "................"
        "................"
        "...pppp..pppp..."
        "..pppspppppspp.."
        ".pp....pp....pp."
        ".ps...pppp...pp."
        ".pp..pp..pp..sp."
        "..pppp....pppp.."
        "...pp......pp..."
        "...sp......ps..."
        "....pp....pp...."
        ".....ppsppp....."
        "................"
        "................"
        "................"
        "................", 'p', 's'),
    // 6 melon slice: rind 'g', flesh 'f' with dark pips
    two_layers(
        "................"
        "................"
        "................"
        "................"
        ".ffffffffffffff."
        ".ff.ffff.ffff.f."
        ".ffffffffffffff."
        ".gffff.fff.fffg."
        "..gffffffffffg.."
        "..ggff.fff.ffgg."
        "...ggffffffgg..."
        "....gggggggg...."
        "......gggg......"
        "................"
        "................"
        "................", 'g', 'f'),
    // 7 grapes: stalk 'g', bunch 'v'
    two_layers(
        "................"
        ".......g........"
        "......gggg......"
        "....vv.g.vv....."
        "...vvvvvvvvvv..."
        "...vvvvvvvvvv..."
        "..vv.vvvv.vvvv.."
        "..vvvvvvvvvvvv.."
        "...vvvv.vvvvv..."
        "...vvvvvvvvvv..."
        "....vvvv.vvv...."
        "....vvvvvvvv...."
        ".....vvvvvv....."
        "......vvvv......"
        ".......vv......."
        "................", 'g', 'v'),
    // 8 key: key 'k'
    one_layer(
        "................"
        "......kkkk......"
        ".....kk..kk....."
        ".....k....k....."
        ".....kk..kk....."
        "......kkkk......"
        ".......kk......."
        ".......kk......."
        ".......kkkk....."
        ".......kk......."
        ".......kkk......"
        ".......kk......."
        ".......kkkk....."
        ".......kk......."
        "................"
        "................", 'k'),
    // 9 spare life: the hero facing right 'h', as hero_open_frames[DIR_RIGHT]
    one_layer(
        "................"
        ".....hhhhhh....."
        "...hhhhhhhhhh..."
        "..hhhhhhhhhhh..."
        "..hhhhhhhhhh...."
        ".hhhhhhhhhh....."
        ".hhhhhhhhh......"
        ".hhhhhhhh......."
        ".hhhhhhhh......."
        ".hhhhhhhhh......"
        ".hhhhhhhhhh....."
        "..hhhhhhhhhh...."
        "..hhhhhhhhhhh..."
        "...hhhhhhhhhh..."
        ".....hhhhhh....."
        "................", 'h'),
};
// clang-format on

}  // namespace vormix::data
