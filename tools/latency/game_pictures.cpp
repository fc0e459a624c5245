#include "latency/game_pictures.h"

#include <string>

#include "common/session.h"
#include "platform/ega.h"
#include "platform/machine.h"

namespace vormix::latency {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// The picture on display in each display period, as a window shows it: from the retrace a flip
// waits for, the page it flipped to. The machine stands still between two steps of its clock, so
// a period's picture is drawn at the step that reaches the retrace beginning it, before the game
// goes on there.
struct PictureHost final : platform::Host {
  uint64_t from = 0, to = 0;
  bool started = false;
  uint8_t visible_page = 0;
  bool flip_pending = false;
  uint8_t flip_page = 0;
  uint64_t flip_retrace = 0;  // 0: the retrace the flip waits for is not known yet
  Picture now = Picture(SCREEN_WIDTH * SCREEN_HEIGHT);
  std::vector<Picture> pictures;

  void page_shown(platform::Machine& m) override {
    flip_pending = true;
    flip_page = m.ega.shown_page;
    flip_retrace = 0;
  }

  void before_advance(platform::Machine& m, uint64_t target) override {
    m.speaker.changes.clear();
    if (!started) visible_page = m.ega.shown_page;
    started = true;
    if (flip_pending && flip_retrace == 0) flip_retrace = platform::retraces_at(target);
    const uint64_t stop = platform::machine_next_stop(m, target);
    for (uint64_t p = platform::machine_retraces(m) + 1; p <= platform::retraces_at(stop); ++p) {
      if (flip_pending && p >= flip_retrace) {
        visible_page = flip_page;
        flip_pending = false;
      }
      if (p < from || p > to) continue;
      // The page on screen is the one flipped to at that retrace, whichever the game set since.
      const uint8_t flipped = m.ega.shown_page;
      m.ega.shown_page = visible_page;
      platform::ega_render_xrgb(m.ega, now.data());
      m.ega.shown_page = flipped;
      pictures.push_back(now);
    }
  }
};

}  // namespace

std::vector<Picture> run_pictures(const frontend::Options& base, const std::vector<frontend::ScriptedKey>& keys,
                                  uint64_t from, uint64_t to) {
  frontend::Options options = base;
  options.headless = true;
  options.keys = keys;
  options.frames = to + 2;
  frontend::Session session;
  std::string error;
  int status = 0;
  if (!frontend::open_session(session, options, error, status)) return {};
  PictureHost host;
  host.from = from;
  host.to = to;
  session.program->machine.host = &host;
  frontend::queue_script(session, options);
  frontend::run_session(session, options);
  return host.pictures;
}

int game_delay(const frontend::Options& base, const std::vector<frontend::ScriptedKey>& keys, int within) {
  if (keys.empty()) return -1;
  const uint64_t k = keys.back().retrace;
  const std::vector<frontend::ScriptedKey> without(keys.begin(), keys.end() - 1);
  const uint64_t to = k + static_cast<uint64_t>(within);
  const std::vector<Picture> with_key = run_pictures(base, keys, k, to);
  const std::vector<Picture> without_key = run_pictures(base, without, k, to);
  for (size_t i = 0; i < with_key.size() && i < without_key.size(); ++i)
    if (with_key[i] != without_key[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace vormix::latency
