/*
 * Works out three filter stages and a levelling gain once for a sample rate, then runs samples
 * through them. After speaker_cone has built them, cone_process changes only the stages' z1 and
 * z2, which carry the sound from one block to the next, so each stream needs its own SpeakerCone
 * and its blocks in order. The coefficients hold the rate only implicitly: cone_response_db needs
 * the rate the cone was built with.
 */
#include "common/speaker_cone.h"

#include <cmath>
#include <complex>

namespace vormix::frontend {
namespace {

const double PI = std::acos(-1.0);

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

Biquad high_pass(double hz, double q, double rate) {
  const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad low_pass(double hz, double q, double rate) {
  const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad peak(double hz, double db, double q, double rate) {
  const double w = 2 * PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  // Divided by 40, not 20, because the response at the centre is a * a: +6 dB gives a = 1.413 and
  // a gain of 1.995.
  const double a = std::pow(10.0, db / 40);
  return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

std::complex<double> response(const Biquad& f, double hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2 * PI * hz / rate);
  return (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
}

double stages_db(const SpeakerCone& cone, double hz, double rate) {
  std::complex<double> h = 1;
  for (const Biquad& f : cone.stages) h *= response(f, hz, rate);
  return 20 * std::log10(std::abs(h));
}

}  // namespace

SpeakerCone speaker_cone(double rate) {
  SpeakerCone cone;
  cone.stages = {high_pass(CONE_HIGH_PASS_HZ, CONE_HIGH_PASS_Q, rate),
                 peak(CONE_PEAK_HZ, CONE_PEAK_DB, CONE_PEAK_Q, rate),
                 low_pass(CONE_LOW_PASS_HZ, CONE_LOW_PASS_Q, rate)};
  // stages_db leaves `gain` out, so this cancels the stages alone: at +1 dB they would get 0.891.
  cone.gain = std::pow(10.0, -stages_db(cone, 1000.0, rate) / 20);
  return cone;
}

void cone_process(SpeakerCone& cone, float* samples, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    double x = samples[i] * cone.gain;
    for (Biquad& f : cone.stages) {
      const double y = f.b0 * x + f.z1;
      // Takes the old z2, so it has to come before z2 is overwritten.
      f.z1 = f.b1 * x - f.a1 * y + f.z2;
      f.z2 = f.b2 * x - f.a2 * y;
      x = y;
    }
    samples[i] = static_cast<float>(x);
  }
}

double cone_response_db(const SpeakerCone& cone, double hz, double rate) {
  return stages_db(cone, hz, rate) + 20 * std::log10(cone.gain);
}

}  // namespace vormix::frontend
