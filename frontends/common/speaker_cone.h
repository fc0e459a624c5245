// The sound of a PC's own speaker: the clean square wave of the synth through a filter that
// shapes it as a small paper cone in a metal case does. The `speaker` sound setting; `clean`
// leaves the samples alone.
//
// The cone is a 57 mm (2 1/4 in) driver of the kind fitted behind a PC's front grille; three
// second-order stages at 48 kHz (the audio cookbook's biquads) give its response:
//   - below its free-air resonance, about 400 Hz for a cone this small, it cannot move air: a
//     high-pass of 400 Hz, Q 0.9 (slightly under-damped, as an unboxed cone is);
//   - the case around it is a resonant cavity: a peak of +6 dB at 2.5 kHz, Q 1.4, which gives
//     the speaker its nasal bite;
//   - the cone's mass and the voice coil's inductance roll the top off: a low-pass of 7 kHz,
//     Q 0.707.
// The gain is set so that 1 kHz, where the game's tunes mostly lie, comes out as loud as the
// clean sound. The design's response then is -25 dB at 100 Hz, -1.9 dB at 400 Hz, 0 at 1 kHz,
// +4.9 dB at 2.5 kHz, -0.9 dB at 5 kHz and -3.6 dB at 7 kHz.
#pragma once
#include <array>
#include <cstddef>

namespace vormix::frontend {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;  // transposed direct form II state
};

struct SpeakerCone {
  std::array<Biquad, 3> stages{};
  double gain = 1;
};

inline constexpr double CONE_HIGH_PASS_HZ = 400.0;
inline constexpr double CONE_HIGH_PASS_Q = 0.9;
inline constexpr double CONE_PEAK_HZ = 2500.0;
inline constexpr double CONE_PEAK_DB = 6.0;
inline constexpr double CONE_PEAK_Q = 1.4;
inline constexpr double CONE_LOW_PASS_HZ = 7000.0;
inline constexpr double CONE_LOW_PASS_Q = 0.707;

// The filter at rest, for `rate` samples a second.
SpeakerCone speaker_cone(double rate);
// Filters `n` samples in place.
void cone_process(SpeakerCone& cone, float* samples, size_t n);
// The design's gain at `hz` (dB), from the stages' transfer functions: what cone_process does to
// a steady sine of that frequency.
double cone_response_db(const SpeakerCone& cone, double hz, double rate);

}  // namespace vormix::frontend
