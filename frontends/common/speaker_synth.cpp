#include "common/speaker_synth.h"

#include <algorithm>
#include <cmath>

#include "common/blep_trig.h"
#include "platform/clock.h"

namespace vormix::frontend {
namespace {

constexpr int TAPS = 2 * BLEP_HALF;
constexpr size_t RING = std::tuple_size_v<decltype(SpeakerSynth::ring)>;

// The band-limited impulse: a Blackman-windowed sinc cut off at 19.2 kHz, whose stop band
// begins below the 24 kHz where folding starts; 2 x BLEP_HALF taps for each
// of BLEP_PHASES sub-sample positions. Tap j of phase p weighs sample floor(t) - BLEP_HALF + 1 + j
// for a step at t = floor(t) + p / BLEP_PHASES. Each phase sums to exactly 1, so every step
// ends at exactly its height.
struct BlepTable {
  std::array<std::array<float, TAPS>, BLEP_PHASES + 1> taps{};
  BlepTable() {
    const double cutoff = 19200.0 / SYNTH_RATE;  // cycles per sample
    const double pi = std::acos(-1.0);
    for (int p = 0; p <= BLEP_PHASES; ++p) {
      const double frac = static_cast<double>(p) / BLEP_PHASES;
      double sum = 0;
      std::array<double, TAPS> h{};
      for (int j = 0; j < TAPS; ++j) {
        const double x = (j - BLEP_HALF + 1) - frac;  // sample time minus step time
        const double sinc = x == 0 ? 1.0 : blep_sin(2 * pi * cutoff * x) / (2 * pi * cutoff * x);
        const double w = std::abs(x) >= BLEP_HALF ? 0.0
                                                  : 0.42 + 0.5 * blep_cos(pi * x / BLEP_HALF) +
                                                        0.08 * blep_cos(2 * pi * x / BLEP_HALF);
        h[j] = sinc * w;
        sum += h[j];
      }
      for (int j = 0; j < TAPS; ++j) taps[p][j] = static_cast<float>(h[j] / sum);
    }
  }
};

const BlepTable& blep() {
  static const BlepTable table;
  return table;
}

// The sample an impulse tap j of a step at `t` lands on.
int64_t first_tap(double t) { return static_cast<int64_t>(std::floor(t)) - BLEP_HALF + 1; }

void add_step(SpeakerSynth& s, double t, float height) {
  const double whole = std::floor(t);
  const int p = static_cast<int>(std::lround((t - whole) * BLEP_PHASES));
  const auto& taps = blep().taps[static_cast<size_t>(p)];
  const int64_t first = first_tap(t);
  for (int j = 0; j < TAPS; ++j) {
    const int64_t n = std::max<int64_t>(first + j, static_cast<int64_t>(s.emitted));
    s.ring[static_cast<size_t>(n) % RING] += height * taps[static_cast<size_t>(j)];
  }
}

// Makes every edge of the running wave before `until`.
void make_edges(SpeakerSynth& s, double until) {
  while (s.running && s.next_edge < until) {
    add_step(s, s.next_edge, static_cast<float>(-2 * s.level));
    s.level = -s.level;
    s.next_edge += s.half_period;
  }
}

void schedule_gain(SpeakerSynth& s, double at, float target) {
  if (s.switch_count == s.switches.size()) {
    s.gain_target = s.switches[0].target;
    std::move(s.switches.begin() + 1, s.switches.end(), s.switches.begin());
    --s.switch_count;
  }
  s.switches[s.switch_count++] = {at, target};
}

}  // namespace

void synth_change(SpeakerSynth& s, double at, bool on, uint16_t divisor) {
  make_edges(s, at);
  const double hz = static_cast<double>(platform::PIT_HZ) / (divisor == 0 ? 65536.0 : divisor);
  on = on && hz <= HIGHEST_TONE_HZ;
  if (on) {
    // A new pitch takes over at the next edge, as the timer reloads its count there.
    s.half_period = SYNTH_RATE / hz / 2;
    if (!s.running) {
      // The wave stood still at zero gain: settle what rounding left over before it starts.
      double pending = 0;
      for (float v : s.ring) pending += v;
      s.integral = s.level - pending;
      if (s.level < 0) add_step(s, at, 2.0f);
      s.level = 1;
      s.next_edge = at + s.half_period;
      s.running = true;
    }
  }
  s.on = on;
  schedule_gain(s, at, on ? 1.0f : 0.0f);
}

uint64_t synth_ready(const SpeakerSynth& s, double until) {
  const int64_t ready = first_tap(until);
  return ready > static_cast<int64_t>(s.emitted) ? static_cast<uint64_t>(ready) : s.emitted;
}

size_t synth_render(SpeakerSynth& s, double until, float* out, size_t capacity) {
  constexpr float step = 1.0f / RAMP_SAMPLES;
  const float volume_step = 0.25f / VOLUME_GLIDE_SAMPLES;  // the default peak's worth in 10 ms
  size_t done = 0;
  while (done < capacity) {
    // Edges made up to `part` reach at most BLEP_HALF + 1 samples past it: so much at a time
    // that the ring never wraps onto a sample not yet handed out.
    double part = std::min(until, static_cast<double>(s.emitted + RING - 2 * BLEP_HALF - 2));
    part = std::min(part, static_cast<double>(s.emitted + (capacity - done) + BLEP_HALF - 1));
    make_edges(s, part);
    const uint64_t ready = synth_ready(s, part);
    if (ready <= s.emitted) break;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(ready - s.emitted, capacity - done));
    if (synth_silent(s)) {
      // Nothing sounds and nothing is due to: zeros, and what was left of the last steps is
      // settled when the wave starts again.
      std::fill(out + done, out + done + count, 0.0f);
      s.ring.fill(0.0f);
      s.amplitude = s.amplitude_target;
      s.emitted += count;
      done += count;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      const uint64_t n = s.emitted;
      while (s.switch_count > 0 && s.switches[0].at <= static_cast<double>(n)) {
        s.gain_target = s.switches[0].target;
        std::move(s.switches.begin() + 1, s.switches.begin() + static_cast<ptrdiff_t>(s.switch_count),
                  s.switches.begin());
        --s.switch_count;
      }
      float& slot = s.ring[n % RING];
      s.integral += slot;
      slot = 0;
      if (s.amplitude != s.amplitude_target) {
        const float glide = s.amplitude_target > s.amplitude ? volume_step : -volume_step;
        s.amplitude = std::abs(s.amplitude_target - s.amplitude) <= volume_step ? s.amplitude_target : s.amplitude + glide;
      }
      if (s.gain < s.gain_target) s.gain = std::min(s.gain_target, s.gain + step);
      else if (s.gain > s.gain_target) s.gain = std::max(s.gain_target, s.gain - step);
      out[done++] = static_cast<float>(s.integral) * s.gain * s.amplitude;
      ++s.emitted;
      // Faded out and silent: the wave stops, holding its level.
      if (!s.on && s.gain == 0 && s.gain_target == 0 && s.switch_count == 0) s.running = false;
    }
  }
  return done;
}

bool synth_silent(const SpeakerSynth& s) { return !s.on && !s.running && s.gain == 0 && s.switch_count == 0; }

void synth_fade_in(SpeakerSynth& s) { s.gain = 0; }

void synth_set_amplitude(SpeakerSynth& s, float amplitude) {
  s.amplitude_target = amplitude;
  if (synth_silent(s)) s.amplitude = amplitude;
}

void synth_fade_out(SpeakerSynth& s) {
  s.on = false;
  s.switch_count = 0;
  s.gain_target = 0;
}

}  // namespace vormix::frontend
