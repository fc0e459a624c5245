#include "web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "page_bridge.h"
#include "screen_picture.h"

namespace vormix::frontend {
namespace {

// How long an unpaced run keeps the tab busy before it lets the page draw and take input.
constexpr double FAST_SLICE_MS = 25;

void take_input(WebHost& host, platform::Machine& m) {
  using Kind = platform::InputEvent::Kind;
  if (host.stop_requested) {
    host.stop_requested = false;
    if (host.session != nullptr) host.session->stopped = true;
    platform::machine_queue_end(m, platform::input_stamp(m.cycles));
  }
  if (host.input.empty()) return;
  const uint64_t stamp = platform::input_stamp(m.cycles);
  for (const PageInput& in : host.input) {
    if (!host.take_live_input) break;
    switch (in.kind) {
      case Kind::key: platform::machine_queue_key(m, stamp, in.key); break;
      case Kind::stick: platform::machine_queue_stick(m, stamp, in.x, in.y); break;
      case Kind::brk: platform::machine_queue_break(m, stamp); break;
      case Kind::end: platform::machine_queue_end(m, stamp); break;
    }
  }
  host.input.clear();
}

// A level begun or a life lost since the last look, told to the page with the display period
// after the look: the first whose start comes after the change, wherever in its period it fell.
void watch_marks(WebHost& host, const platform::Machine& m) {
  if (host.session == nullptr) return;
  const Program& p = *host.session->program;
  const GameState& g = p.game;
  MarkWatch& w = host.marks;
  if (p.phase != Phase::game) {
    w = {p.phase, 0, 0, 0};
    return;
  }
  // A change of turn brings the other player's level and lives: no mark.
  if (w.phase == Phase::game && g.current_player != w.player) {
    w = {p.phase, g.level, g.lives, g.current_player};
    return;
  }
  const double after = static_cast<double>(platform::machine_retraces(m) + 1);
  const bool level = g.level != w.level, life = !level && g.lives < w.lives;
  w = {p.phase, g.level, g.lives, g.current_player};
  if (!level && !life) return;
  vormix_mark(static_cast<int32_t>(level ? Mark::level : Mark::life), after, g.level);
  // A seek to the next mark goes on to the period after it.
  if (host.to_mark) {
    host.to_mark = false;
    host.seek_retrace = static_cast<uint64_t>(after);
  }
}

// A seek that has got there: the picture of the moment, and the page told, which pauses.
bool seek_done(WebHost& host, platform::Machine& m, uint64_t target) {
  if (host.seek_retrace == 0) return false;
  if (host.seek_before ? platform::machine_next_stop(m, target) < platform::retrace_start(host.seek_retrace)
                       : platform::machine_retraces(m) < host.seek_retrace)
    return false;
  host.seek_before = false;
  host.seek_retrace = 0;
  host.to_mark = false;
  if (host.take_over) {
    host.take_over = host.quiet = false;
    host.kept = host.events_delivered;
    host.landed = platform::machine_retraces(m);
    m.pending.clear();  // the replay's input still to come, and its end
    host.take_live_input = true;
  }
  flush_sound(m, false);
  present_picture(m);
  vormix_seek_reached(static_cast<double>(platform::machine_retraces(m)));
  return true;
}

// The first moment the machine has to reach before it can answer its caller.
uint64_t next_need(const platform::Machine& m, uint64_t target) {
  if (m.pending.empty()) return target;
  return std::min(target, std::max(m.pending.front().stamp, m.cycles));
}

}  // namespace

void present_picture(const platform::Machine& m) {
  const ScreenPicture& picture = picture_of(m);
  vormix_present(reinterpret_cast<const uint8_t*>(picture.rgba.data()), picture.width, picture.height);
}

void flush_sound(platform::Machine& m, bool audible) {
  std::vector<platform::SpeakerChange>& changes = m.speaker.changes;
  if (audible && !changes.empty()) {
    std::vector<PageSound> out;
    out.reserve(changes.size());
    for (const platform::SpeakerChange& c : changes)
      out.push_back({static_cast<double>(c.cycles), c.divisor, c.on ? 1u : 0u});
    vormix_sound(out.data(), static_cast<int32_t>(out.size()));
  }
  changes.clear();
}

void WebHost::before_advance(platform::Machine& m, uint64_t target) {
  take_input(*this, m);
  watch_marks(*this, m);
  if (seek_done(*this, m, target)) {
    fast = false;
    due = 0;
  }
  if (fast || seek_retrace != 0 || to_mark) {
    const double now = emscripten_get_now();
    if (now - last_yield_ms < FAST_SLICE_MS) return;
    flush_sound(m, false);
    if (!quiet) present_picture(m);
    vormix_yield();
    last_yield_ms = emscripten_get_now();
    take_input(*this, m);
    return;
  }
  // Sleep through animation frames until the page's clock has reached the next moment that
  // matters; the picture and the sound of everything before it are handed over first.
  while (static_cast<double>(next_need(m, target)) > due) {
    flush_sound(m, true);
    present_picture(m);
    due = vormix_wait_frame(static_cast<double>(m.cycles));
    take_input(*this, m);
    // A seek asked for while waiting: unpaced from here, unless it is here already.
    if (seek_retrace != 0 || to_mark) {
      if (!seek_done(*this, m, target)) return;
      due = 0;
    }
  }
}

void WebHost::delivered(platform::Machine& m, const platform::InputEvent& e) {
  ++events_delivered;
  vormix_input(static_cast<double>(platform::machine_retraces(m)), static_cast<int32_t>(e.kind), e.key.scan, e.key.ch,
               e.x, e.y);
}

void WebHost::halting(platform::Machine& m) {
  if (stop_cycles == 0 || m.cycles != stop_cycles) return;
  present_picture(m);
  picture_kept = true;
}

}  // namespace vormix::frontend
