// The page's speaker: the window's synth as a small WebAssembly module of its own, run by the
// AudioWorklet in speaker_worklet.js. Changes arrive with the audio frame they are due at and
// wait here until the render quantum they fall in.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/blep_trig.h"
#include "common/speaker_synth.h"
#include "web/bounded_trig.h"

namespace vormix::frontend {

double blep_sin(double x) { return bounded_trig::sin(x); }
double blep_cos(double x) { return bounded_trig::cos(x); }

}  // namespace vormix::frontend

namespace {

using vormix::frontend::BLEP_HALF;
using vormix::frontend::SpeakerSynth;

constexpr size_t QUANTUM = 128;

struct Pending {
  double at;  // audio frame
  bool on;
  uint16_t divisor;
};

struct Stream {
  SpeakerSynth synth;
  std::array<Pending, 1024> pending{};
  size_t head = 0, count = 0;
  double origin = -1;  // the audio frame of the synth's sample 0
  double made = 0;     // the synth has been made up to here (its time)
  bool on = false;     // what the last change said, to sound again after a pause
  uint16_t divisor = 0;
  std::array<float, QUANTUM> output{};
};

Stream stream;

}  // namespace

extern "C" {

float* vormix_synth_output() { return stream.output.data(); }

void vormix_synth_amplitude(float amplitude) { vormix::frontend::synth_set_amplitude(stream.synth, amplitude); }

void vormix_synth_change(double frame, int32_t on, int32_t divisor) {
  Stream& s = stream;
  if (s.count == s.pending.size()) return;
  s.pending[(s.head + s.count++) % s.pending.size()] = {frame, on != 0, static_cast<uint16_t>(divisor)};
}

// The sound stops (the machine stands still): what plays fades out; what waited is dropped.
void vormix_synth_pause() {
  stream.count = 0;
  vormix::frontend::synth_fade_out(stream.synth);
}

// It goes on: the speaker's last state sounds again, fading in.
void vormix_synth_resume() {
  Stream& s = stream;
  if (s.on) vormix::frontend::synth_change(s.synth, s.made, true, s.divisor);
}

// Renders `count` (at most 128) samples from audio frame `frame` into the output.
void vormix_synth_render(double frame, int32_t count) {
  Stream& s = stream;
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), QUANTUM);
  if (s.origin < 0) s.origin = frame - static_cast<double>(s.synth.emitted);
  const double until = static_cast<double>(s.synth.emitted + n + BLEP_HALF - 1);
  size_t done = 0;
  while (s.count > 0 && s.pending[s.head].at - s.origin < until) {
    const Pending p = s.pending[s.head];
    s.head = (s.head + 1) % s.pending.size();
    --s.count;
    // A change that came late sounds at once; changes keep their order.
    const double at = std::max(p.at - s.origin, s.made);
    done += vormix::frontend::synth_render(s.synth, at, s.output.data() + done, n - done);
    s.made = at;
    vormix::frontend::synth_change(s.synth, at, p.on, p.divisor);
    s.on = p.on;
    s.divisor = p.divisor;
  }
  done += vormix::frontend::synth_render(s.synth, until, s.output.data() + done, n - done);
  s.made = std::max(s.made, until);
  std::fill(s.output.begin() + static_cast<ptrdiff_t>(done), s.output.end(), 0.0f);
}

}  // extern "C"
