// The speaker sound's filter: a steady sine through it comes out at the design's gain, and the
// design is the cone described (a 400 Hz high-pass, a 2.5 kHz case resonance, a 7 kHz roll-off,
// 1 kHz at the clean sound's level).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/speaker_cone.h"

namespace {

using namespace vormix::frontend;

constexpr double RATE = 48000;

// The gain (dB) a sine of `hz` gets through a fresh filter, over a second after it settled.
double measured_db(double hz) {
  SpeakerCone cone = speaker_cone(RATE);
  const double pi = std::acos(-1.0);
  std::vector<float> s(static_cast<size_t>(RATE * 1.5));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.25 * std::sin(2 * pi * hz * static_cast<double>(i) / RATE));
  std::vector<float> out = s;
  cone_process(cone, out.data(), out.size());
  double in_power = 0, out_power = 0;
  for (size_t i = static_cast<size_t>(RATE / 2); i < s.size(); ++i) {
    in_power += double{s[i]} * s[i];
    out_power += double{out[i]} * out[i];
  }
  return 10 * std::log10(out_power / in_power);
}

TEST(SpeakerCone, FiveFrequenciesComeOutAtTheDesignsGain) {
  // The design: the three analogue stages' gains, |H(j f)|, with 1 kHz at 0 dB, worked out by
  // hand from the figures in speaker_cone.h. The digital filter may stray from them by the
  // bilinear transform's warping, which stays small this far under 24 kHz.
  struct Point {
    double hz;
    double design_db;
  };
  const Point points[] = {
      {100, -24.98},  // two octaves under the cone's resonance, 12 dB an octave
      {400, -1.93},   // at the resonance the under-damped cone holds up
      {1000, 0.0},    // the clean sound's level
      {2500, 4.91},   // the case's resonance
      {5000, -0.93},   // the roll-off begins
  };
  const SpeakerCone cone = speaker_cone(RATE);
  for (const Point& p : points) {
    SCOPED_TRACE(p.hz);
    const double measured = measured_db(p.hz);
    EXPECT_NEAR(measured, cone_response_db(cone, p.hz, RATE), 0.1) << "the samples and the transfer function differ";
    EXPECT_NEAR(measured, p.design_db, 0.5);
  }
}

TEST(SpeakerCone, SilenceStaysSilentAndTheFilterStaysBounded) {
  SpeakerCone cone = speaker_cone(RATE);
  std::vector<float> s(4800, 0.0f);
  cone_process(cone, s.data(), s.size());
  for (float v : s) EXPECT_EQ(v, 0.0f);
  // A full-scale square wave at a high note: the output settles, never runs away.
  std::vector<float> square(48000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 5) % 2 == 0 ? 0.25f : -0.25f;
  cone_process(cone, square.data(), square.size());
  for (float v : square) EXPECT_LT(std::abs(v), 1.0f);
}

}  // namespace
