#include "common/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

struct Change {
  double at;  // samples
  bool on;
  uint16_t divisor;
};

// Renders `length` samples of a speaker that changes as listed, in pieces of at most `chunk`
// samples as the host asks for them.
std::vector<float> render(const std::vector<Change>& changes, size_t length, float amplitude = 0.25f,
                          size_t chunk = 97) {
  SpeakerSynth s;
  synth_set_amplitude(s, amplitude);
  std::vector<float> out;
  std::vector<float> buf(chunk);
  const auto until = [&](double t) {
    for (;;) {
      const size_t n = synth_render(s, t, buf.data(), buf.size());
      if (n == 0) return;
      out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(n));
    }
  };
  for (const Change& c : changes) {
    until(c.at);
    synth_change(s, c.at, c.on, c.divisor);
  }
  until(static_cast<double>(length + BLEP_HALF));
  out.resize(length);
  return out;
}

double hz(uint16_t divisor) { return static_cast<double>(platform::PIT_HZ) / divisor; }

// Frequency from the rising zero crossings in [from, to), placed between samples by interpolation.
double measured_hz(const std::vector<float>& x, size_t from, size_t to) {
  double first = -1, last = -1;
  int periods = -1;
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++periods;
    }
  return periods > 0 ? periods * SYNTH_RATE / (last - first) : 0;
}

// The wave's level: a square wave's RMS is its amplitude (the edges' ringing aside).
double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double peak(const std::vector<float>& x, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<double>(x[i])));
  return p;
}

TEST(SpeakerSynth, PlaysTheTimersPitchHoweverItIsAskedForSamples) {
  for (size_t chunk : {size_t{1}, size_t{97}, size_t{4096}})
    for (uint16_t divisor : std::initializer_list<uint16_t>{2416, 4555, 9122, 1522, 298}) {
      const auto x = render({{100, true, divisor}, {20000.3, true, divisor}}, SYNTH_RATE, 0.25f, chunk);
      EXPECT_NEAR(measured_hz(x, 1000, x.size()), hz(divisor), 0.05) << divisor << " in pieces of " << chunk;
      // A 4 kHz square keeps only two harmonics below the cut-off, hence the margin.
      EXPECT_NEAR(rms(x, 1000, x.size()), 0.25, 0.01) << divisor << " in pieces of " << chunk;
    }
}

TEST(SpeakerSynth, SilenceIsExactlyZeroAndRestsAndUltrasoundAreSilent) {
  const auto off = render({}, 4800);
  for (float v : off) ASSERT_EQ(v, 0.0f);
  // Divisor 1 (the tunes' rest, 1.19 MHz) and 40 (29.8 kHz) cannot be heard.
  for (uint16_t divisor : std::initializer_list<uint16_t>{1, 40}) {
    const auto x = render({{10, true, divisor}}, 4800);
    for (float v : x) ASSERT_EQ(v, 0.0f) << divisor;
  }
  // After a tone stops and its fade has passed, nothing is left.
  const auto x = render({{10, true, 2416}, {2000.5, false, 2416}}, 9600);
  for (size_t i = 2001 + RAMP_SAMPLES + BLEP_HALF; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f) << i;
}

TEST(SpeakerSynth, VolumeScalesTheWave) {
  const auto loud = render({{0, true, 4555}}, 9600, 0.25f);
  const auto soft = render({{0, true, 4555}}, 9600, 0.05f);
  EXPECT_NEAR(rms(loud, 2000, 9600), 0.25, 0.005);
  EXPECT_NEAR(rms(soft, 2000, 9600), 0.05, 0.001);
}

TEST(SpeakerSynth, AChangeOfVolumeGlidesWhileANotePlays) {
  SpeakerSynth s;
  std::vector<float> out(9600);
  synth_change(s, 0, true, 4555);
  size_t n = synth_render(s, 4800 + BLEP_HALF, out.data(), 4800);
  synth_set_amplitude(s, 0.05f);
  n += synth_render(s, 9600 + BLEP_HALF, out.data() + n, out.size() - n);
  ASSERT_EQ(n, out.size());
  EXPECT_GT(peak(out, 4800, 4810), 0.24);
  EXPECT_NEAR(peak(out, 4800 + VOLUME_GLIDE_SAMPLES, 4800 + VOLUME_GLIDE_SAMPLES + 10), 0.05 * 1.1, 0.01);
  // Halfway there halfway through: no step.
  EXPECT_NEAR(peak(out, 4800 + VOLUME_GLIDE_SAMPLES / 2, 4810 + VOLUME_GLIDE_SAMPLES / 2), 0.15, 0.02);
  // In silence it takes effect at once.
  SpeakerSynth quiet;
  synth_set_amplitude(quiet, 0.1f);
  EXPECT_EQ(quiet.amplitude, 0.1f);
}

TEST(SpeakerSynth, TheWaveHasNoOffsetEvenAfterManyNotes) {
  // An hour's worth of steps would show a drifting level; a minute of notes and gaps is enough
  // to show whether a tone that starts again starts centred.
  std::vector<Change> changes;
  for (int i = 0; i < 300; ++i) {
    changes.push_back({i * 9600.0 + 0.37 * i, true, static_cast<uint16_t>(2000 + 37 * i)});
    changes.push_back({i * 9600.0 + 4000.2, false, 0});
  }
  const auto x = render(changes, 300 * 9600);
  for (int note : {0, 150, 299}) {
    // The mean over whole periods of the note.
    const double period = SYNTH_RATE / hz(changes[static_cast<size_t>(2 * note)].divisor);
    const size_t start = static_cast<size_t>(note) * 9600 + 1000;
    const size_t length = static_cast<size_t>(std::round(std::floor(2800 / period) * period));
    double sum = 0;
    for (size_t i = start; i < start + length; ++i) sum += x[i];
    EXPECT_LT(std::abs(sum / static_cast<double>(length)), 0.003) << "note " << note;
    EXPECT_NEAR(rms(x, start, start + length), 0.25, 0.005) << "note " << note;
  }
}

// |X(f)|^2 of a Blackman-Harris windowed block, bins of SYNTH_RATE / n Hz.
std::vector<double> power_spectrum(const std::vector<float>& x, size_t from, size_t n) {
  std::vector<std::complex<double>> a(n);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(2 * pi * t) + 0.14128 * std::cos(4 * pi * t) -
                     0.01168 * std::cos(6 * pi * t);
    a[i] = x[from + i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> p(n / 2);
  for (size_t i = 0; i < n / 2; ++i) p[i] = std::norm(a[i]);
  return p;
}

// The share of the power below 24 kHz that lies away from the tone's own harmonics, in dB.
double folded_power_db(uint16_t divisor) {
  constexpr size_t N = 65536;
  const auto x = render({{0, true, divisor}}, N + 2000);
  const auto p = power_spectrum(x, 2000, N);
  const double bin = static_cast<double>(SYNTH_RATE) / N;
  const double f0 = hz(divisor);
  double harmonic = 0, other = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    const double f = static_cast<double>(i) * bin;
    const double k = std::round(f / f0);
    (std::abs(f - k * f0) < 12 * bin ? harmonic : other) += p[i];
  }
  return 10 * std::log10(other / harmonic);
}

TEST(SpeakerSynth, HighNotesDoNotFoldBackIntoTheAudibleRange) {
  // A plain square wave at 4 kHz folds its harmonics above 24 kHz back at about -25 dB.
  for (uint16_t divisor : std::initializer_list<uint16_t>{298, 597, 1522}) EXPECT_LT(folded_power_db(divisor), -60.0) << hz(divisor) << " Hz";
}

// The wave of a speaker that never stops, to compare a fade against; made in pieces of another
// size, which must not matter.
std::vector<float> steady(uint16_t divisor, size_t length) {
  return render({{100, true, divisor}}, length, 0.25f, 4096);
}

TEST(SpeakerSynth, AStopFadesTheWaveOutWhereverItStandsInsteadOfCuttingIt) {
  for (double stop : {3000.0, 3011.3, 3023.8, 3037.1}) {
    const auto ref = steady(2416, 6000);
    const auto x = render({{100, true, 2416}, {stop, false, 2416}}, 6000);
    for (size_t i = 0; i < static_cast<size_t>(stop); ++i) ASSERT_EQ(x[i], ref[i]) << "before the stop, " << i;
    // Through the fade the wave keeps its shape and loses its level a little at a time.
    for (size_t i = static_cast<size_t>(stop) + 1; i < x.size(); ++i) {
      const double gain = std::max(0.0, 1.0 - (static_cast<double>(i) - stop) / RAMP_SAMPLES);
      ASSERT_NEAR(x[i], ref[i] * gain, 0.25 * 2.0 / RAMP_SAMPLES + 1e-6) << "stop at " << stop << ", sample " << i;
    }
  }
}

TEST(SpeakerSynth, AStartFadesTheWaveIn) {
  const auto x = render({{1000.4, true, 4555}}, 3000);
  for (size_t i = 0; i < 1000 - BLEP_HALF; ++i) ASSERT_EQ(x[i], 0.0f);
  // The first samples after the start stay well below the full level, rising steadily.
  EXPECT_LT(peak(x, 1000, 1000 + RAMP_SAMPLES / 4), 0.25 * 0.3);
  EXPECT_GT(peak(x, 1000 + RAMP_SAMPLES, 3000), 0.24);
}

TEST(SpeakerSynth, ANewPitchTakesOverAtTheNextEdgeWithoutAShortPulse) {
  // Changing from 494 Hz to 1193 Hz and back at awkward moments: every half wave is as long as
  // one of the two pitches' half waves, never a sliver.
  const auto x = render({{0, true, 2416}, {3001.7, true, 1000}, {5002.2, true, 2416}}, 9600);
  const double shortest = SYNTH_RATE / hz(1000) / 2;
  double previous = -1;
  for (size_t i = 1001; i < x.size(); ++i) {
    if ((x[i - 1] < 0) == (x[i] < 0)) continue;
    const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
    if (previous >= 0) {
      EXPECT_GT(t - previous, shortest - 1.0) << "crossing at " << t;
    }
    previous = t;
  }
  EXPECT_NEAR(measured_hz(x, 3500, 5000), hz(1000), 2.0);
  EXPECT_NEAR(measured_hz(x, 6000, 9600), hz(2416), 1.0);
}

TEST(SpeakerSynth, AStopAndAQuickRestartDoNotBreakTheWave) {
  // A gap shorter than the fade: the wave never stopped, it just dips.
  const auto x = render({{0, true, 3616}, {2400, false, 3616}, {2440, true, 3616}}, 7200);
  EXPECT_NEAR(measured_hz(x, 100, 7200), hz(3616), 0.5);
  EXPECT_GT(peak(x, 2430, 2450), 0.25 * 0.4);
}

TEST(SpeakerSynth, SilentOnlyOnceTheFadeHasRunOut) {
  SpeakerSynth s;
  std::vector<float> buf(4800);
  EXPECT_TRUE(synth_silent(s));
  synth_change(s, 0, true, 2416);
  EXPECT_FALSE(synth_silent(s));
  synth_render(s, 1000, buf.data(), buf.size());
  synth_change(s, 1000, false, 2416);
  synth_render(s, 1000 + RAMP_SAMPLES / 2.0, buf.data(), buf.size());
  EXPECT_FALSE(synth_silent(s));
  synth_render(s, 1000 + RAMP_SAMPLES + 2.0 * BLEP_HALF, buf.data(), buf.size());
  EXPECT_TRUE(synth_silent(s));
}

TEST(SpeakerSynth, AFadeOutCopyEndsTheSoundWhileTheOriginalPlaysOn) {
  SpeakerSynth s;
  std::vector<float> buf(4800);
  synth_change(s, 0, true, 2416);
  synth_render(s, 2000, buf.data(), buf.size());
  SpeakerSynth tail = s;
  synth_fade_out(tail);
  const size_t n = synth_render(tail, 2000 + RAMP_SAMPLES + 2.0 * BLEP_HALF, buf.data(), buf.size());
  EXPECT_EQ(buf[n - 1], 0.0f);
  EXPECT_TRUE(synth_silent(tail));
  // The original picks up later with a fade in.
  synth_fade_in(s);
  const size_t m = synth_render(s, 4000, buf.data(), buf.size());
  EXPECT_LT(std::abs(buf[0]), 0.25f * 2 / RAMP_SAMPLES + 1e-6f);
  EXPECT_GT(peak(std::vector<float>(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(m)), 0, m), 0.24);
}

}  // namespace
}  // namespace vormix::frontend
