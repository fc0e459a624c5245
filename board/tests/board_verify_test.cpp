#include <gtest/gtest.h>

#include "board/verify.h"
#include "board_test_support.h"

namespace vormix::board {
namespace {

using testing::golden;
using testing::with_line;

struct GoldenCase {
  const char* file;
  int score, level, players;
  uint64_t periods;
  uint16_t seed;
};

TEST(Verify, GoldenGamesPlayBackWithWhatTheServerMeasured) {
  const GoldenCase cases[] = {
      {"level_13.vrp", 4670, 13, 1, 72884, 1},
      {"one_player.vrp", 1509, 4, 1, 18328, 5},
      // Two players: the better of the two scores (173, against 136 for the player who ended).
      {"two_players.vrp", 173, 1, 2, 7456, 3},
  };
  for (const GoldenCase& c : cases) {
    const VerifyOutcome o = verify_replay(golden(c.file), VerifyLimits{});
    ASSERT_TRUE(o.ok) << c.file << ": " << o.reason;
    EXPECT_EQ(o.game.score, c.score) << c.file;
    EXPECT_EQ(o.game.level, c.level) << c.file;
    EXPECT_EQ(o.game.players, c.players) << c.file;
    EXPECT_EQ(o.game.periods, c.periods) << c.file;
    EXPECT_EQ(o.game.seed, c.seed) << c.file;
    EXPECT_EQ(o.game.digest.size(), 64u);
    // What is stored is the plain written form: no comments, the same game.
    EXPECT_EQ(o.game.replay.find('#'), std::string::npos);
    EXPECT_TRUE(verify_replay(o.game.replay, VerifyLimits{}).ok);
  }
}

TEST(Verify, TheSameGameHasOneDigestWhateverItsCommentsAndLineEnds) {
  const std::string plain = golden("one_player.vrp");
  std::string crlf;
  for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const VerifyOutcome a = verify_replay(plain, {});
  const size_t header = plain.find('\n') + 1;
  const VerifyOutcome b = verify_replay(plain.substr(0, header) + "# sent again\n" + plain.substr(header), {});
  const VerifyOutcome c = verify_replay(crlf, {});
  ASSERT_TRUE(a.ok && b.ok && c.ok) << b.reason << c.reason;
  EXPECT_EQ(a.game.digest, b.game.digest);
  EXPECT_EQ(a.game.digest, c.game.digest);
  EXPECT_NE(a.game.digest, verify_replay(golden("two_players.vrp"), {}).game.digest);
}

struct BadCase {
  const char* what;
  std::string bytes;
  const char* reason;  // a part of the one-line reason
};

TEST(Verify, BadReplaysAreRefusedWithAOneLineReason) {
  const std::string game = golden("one_player.vrp");
  const std::string two = golden("two_players.vrp");
  const std::string events_removed = [&] {
    std::string t = game;
    const size_t at = t.find("\nkey 4");
    return t.erase(at + 1, t.find('\n', at + 1) - at);
  }();
  const BadCase cases[] = {
      {"empty", "", "empty"},
      {"not a replay", "GIF89a\x01\x02", "not a replay of a version"},
      {"a later version", "VORMIX-REPLAY 3\n" + game.substr(game.find('\n') + 1), "not a replay of a version"},
      {"truncated", game.substr(0, game.find('\n', game.size() / 2) + 1), "cut short"},
      {"cut inside an event", game.substr(0, game.size() / 2), "malformed"},
      {"cut inside a line", game.substr(0, game.find("final") + 9), "final"},
      {"garbage item", with_line(game, "seed", "seed 5\nrm -rf /"), "malformed"},
      {"forged hash", with_line(game, "final", "final 18328 0123456789abcdef"), "does not play back"},
      {"forged length", with_line(game, "final", "final 18400 bfe2762ab151702f"), "does not play back"},
      {"another seed", with_line(game, "seed", "seed 6"), "does not play back"},
      {"a key removed", events_removed, "does not play back"},
      {"a forged best score at start", with_line(two, "high-score", "high-score 30000"), "does not play back"},
      {"started without the title", with_line(game, "start", "start 1"), "not begun from the title"},
      {"demonstration only", golden("attract_demo.vrp"), "no game was played"},
      {"beyond the board's length limit", with_line(game, "final", "final 2000000 bfe2762ab151702f"), "longer than"},
      {"beyond any replay's length", with_line(game, "final", "final 999999999 bfe2762ab151702f"), "malformed"},
      {"binary zeros", std::string("VORMIX-REPLAY 1\n\0\0\0", 19), "malformed"},
  };
  for (const BadCase& c : cases) {
    const VerifyOutcome o = verify_replay(c.bytes, VerifyLimits{});
    EXPECT_FALSE(o.ok) << c.what;
    EXPECT_NE(o.reason.find(c.reason), std::string::npos) << c.what << ": " << o.reason;
    EXPECT_EQ(o.reason.find('\n'), std::string::npos) << c.what;
    EXPECT_TRUE(o.game.replay.empty()) << c.what;
  }
}

TEST(Verify, TheLimitsAreTheCallers) {
  const std::string game = golden("one_player.vrp");
  VerifyLimits small;
  small.max_bytes = game.size() - 1;
  EXPECT_NE(verify_replay(game, small).reason.find("larger than"), std::string::npos);
  VerifyLimits short_games;
  short_games.max_periods = 18327;
  EXPECT_NE(verify_replay(game, short_games).reason.find("longer than 18327"), std::string::npos);
  short_games.max_periods = 18328;
  EXPECT_TRUE(verify_replay(game, short_games).ok);
}

}  // namespace
}  // namespace vormix::board
