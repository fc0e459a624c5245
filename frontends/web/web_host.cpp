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
  if (fast) {
    const double now = emscripten_get_now();
    if (now - last_yield_ms < FAST_SLICE_MS) return;
    flush_sound(m, false);
    present_picture(m);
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
  }
}

void WebHost::halting(platform::Machine& m) {
  if (stop_cycles == 0 || m.cycles != stop_cycles) return;
  present_picture(m);
  picture_kept = true;
}

}  // namespace vormix::frontend
