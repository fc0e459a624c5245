// The PC speaker as sound: a square wave built from band-limited steps, so high notes do not
// alias, with a short fade at every start and stop so that notes begin and end without a click.
// Time is counted in output samples from the start of the sound. Plain C++: the window plays it
// through SDL, the page in an AudioWorklet (frontends/web/speaker_worklet.cpp).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vormix::frontend {

inline constexpr int SYNTH_RATE = 48000;
// Half the length of the band-limited step: a step at time t affects samples t - 16 .. t + 16,
// so a sample is final only 16 samples (a third of a millisecond) after the time it stands for.
inline constexpr int BLEP_HALF = 16;
inline constexpr int BLEP_PHASES = 256;
// Fade in and out over 2 ms.
inline constexpr int RAMP_SAMPLES = SYNTH_RATE / 500;
// A change of volume glides at the default peak's worth in 10 ms.
inline constexpr int VOLUME_GLIDE_SAMPLES = SYNTH_RATE / 100;
// Tones above this are rendered as silence (the rests use divisor 1, 1.19 MHz).
inline constexpr double HIGHEST_TONE_HZ = 20000.0;

struct SpeakerSynth {
  float amplitude = 0.25f;  // peak of the square wave, full scale 1
  float amplitude_target = 0.25f;  // a change of volume glides there over VOLUME_GLIDE_SAMPLES
  // The tone.
  bool on = false;
  double half_period = 0;  // samples between edges
  double next_edge = 0;    // time of the next edge while the wave runs
  bool running = false;    // edges are being made (on, or fading out)
  double level = 1;        // the square wave's present level, +1 or -1
  // Steps waiting to be summed into samples, by sample index modulo the ring size.
  std::array<float, 128> ring{};
  double integral = 1;  // the output before the fade: the sum of every step so far
  // Fades: the gain moves towards `gain_target`; switches wait for their time.
  float gain = 0;
  float gain_target = 0;
  struct Switch {
    double at;
    float target;
  };
  std::array<Switch, 16> switches{};
  size_t switch_count = 0;
  uint64_t emitted = 0;  // samples handed out so far: the next one has index `emitted`
};

// The speaker changes at time `at`: a tone of `divisor` (PIT_HZ / divisor Hz) when `on`, else
// silence. Changes come in time order, each after everything before it has been rendered
// (synth_render up to `at` handed out all it had).
void synth_change(SpeakerSynth& s, double at, bool on, uint16_t divisor);
// Hands out the samples that are final once everything before `until` is known, at most
// `capacity`; returns how many.
size_t synth_render(SpeakerSynth& s, double until, float* out, size_t capacity);
// Samples whose index is below this are final.
uint64_t synth_ready(const SpeakerSynth& s, double until);
// True when the wave has died away and nothing is pending: the output is exact silence.
bool synth_silent(const SpeakerSynth& s);
// Starts the output at zero gain, fading up to what is playing (after the sound stopped for a while).
void synth_fade_in(SpeakerSynth& s);
// Sets the peak of the wave (full scale 1): at once in silence, else by a glide.
void synth_set_amplitude(SpeakerSynth& s, float amplitude);
// Makes the output fade to silence now, whatever the speaker does (for a copy that ends the sound).
void synth_fade_out(SpeakerSynth& s);

}  // namespace vormix::frontend
