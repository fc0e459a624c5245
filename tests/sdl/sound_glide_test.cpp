// Switching between the clean and the speaker sound while a tone plays: the sound glides from
// one to the other, so that no sample steps further than the two sounds themselves step plus a
// SOUND_SWITCH-th of the gap between them. A switch on one sample would step by the whole gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/speaker_cone.h"
#include "common/speaker_synth.h"
#include "sdl/audio_out.h"

namespace vormix::frontend {
namespace {

struct Tone {
  std::vector<float> clean, shaped;
};

// A fifth of a second of the level-start tune's first note, clean and through the cone.
Tone tone() {
  SpeakerSynth synth;
  synth_change(synth, 0, true, 2416);
  Tone t;
  t.clean.resize(SYNTH_RATE / 5);
  // A sample is final BLEP_HALF samples after the time it stands for.
  const double until = static_cast<double>(t.clean.size() + BLEP_HALF);
  size_t got = 0;
  while (got < t.clean.size()) {
    const size_t n = synth_render(synth, until, t.clean.data() + got, t.clean.size() - got);
    if (n == 0) break;
    got += n;
  }
  EXPECT_EQ(got, t.clean.size());
  t.shaped = t.clean;
  SpeakerCone cone = speaker_cone(SYNTH_RATE);
  cone_process(cone, t.shaped.data(), t.shaped.size());
  return t;
}

// The largest amount by which a sample of `out` from `from` on steps further than the bound.
double worst_excess(const Tone& t, const std::vector<float>& out, size_t from) {
  double gap = 0;
  for (size_t i = from; i < from + SOUND_SWITCH; ++i) gap = std::max(gap, static_cast<double>(std::abs(t.shaped[i] - t.clean[i])));
  double worst = 0;
  for (size_t i = from; i <= from + SOUND_SWITCH; ++i) {
    const double own = std::max(std::abs(t.clean[i] - t.clean[i - 1]), std::abs(t.shaped[i] - t.shaped[i - 1]));
    worst = std::max(worst, std::abs(out[i] - out[i - 1]) - own - gap / SOUND_SWITCH);
  }
  return worst;
}

TEST(SoundGlide, ASwitchEitherWayInTheMiddleOfAToneStepsNoFurtherThanTheSoundsThemselves) {
  const Tone t = tone();
  // Where, in one period of the tone after a tenth of a second, the two sounds lie furthest apart.
  size_t at = SYNTH_RATE / 10;
  for (size_t i = at; i < SYNTH_RATE / 10 + 2416 * SYNTH_RATE / 1193182; ++i)
    if (std::abs(t.shaped[i] - t.clean[i]) > std::abs(t.shaped[at] - t.clean[at])) at = i;
  const double gap = std::abs(t.shaped[at] - t.clean[at]);
  ASSERT_GT(gap, 0.05);
  for (const bool to_speaker : {true, false}) {
    std::vector<float> out = to_speaker ? t.clean : t.shaped;
    std::vector<float> rest(t.shaped.begin() + static_cast<std::ptrdiff_t>(at), t.shaped.end());
    float share = to_speaker ? 0.0f : 1.0f;
    glide_sound(t.clean.data() + at, rest.data(), rest.size(), share, to_speaker ? 1.0f : 0.0f);
    std::copy(rest.begin(), rest.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_LT(worst_excess(t, out, at), 1e-5) << (to_speaker ? "to the speaker" : "to the clean sound");
    EXPECT_EQ(share, to_speaker ? 1.0f : 0.0f) << "there within the fifth of a second";
    EXPECT_EQ(out.back(), to_speaker ? t.shaped.back() : t.clean.back());

    // The same switch on one sample steps by the gap.
    std::vector<float> sudden = to_speaker ? t.clean : t.shaped;
    std::copy((to_speaker ? t.shaped : t.clean).begin() + static_cast<std::ptrdiff_t>(at),
              (to_speaker ? t.shaped : t.clean).end(), sudden.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_GT(worst_excess(t, sudden, at), gap / 2);
  }
}

}  // namespace
}  // namespace vormix::frontend
