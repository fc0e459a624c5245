// The sound check against sound made to have, or not to have, each fault it looks for.
#include "sound_check/sound_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <random>
#include <vector>

#include "child_process.h"
#include "common/speaker_synth.h"
#include "platform/clock.h"

namespace vormix {
namespace {

using frontend::SYNTH_RATE;

struct Change {
  double seconds;
  bool on;
  uint16_t divisor;
};

// The speaker synth's sound of `changes`, `seconds` long.
std::vector<float> synth(const std::vector<Change>& changes, double seconds) {
  frontend::SpeakerSynth s;
  std::vector<float> out(static_cast<size_t>(seconds * SYNTH_RATE));
  size_t done = 0;
  for (const Change& c : changes) {
    const double at = c.seconds * SYNTH_RATE;
    done += frontend::synth_render(s, at, out.data() + done, out.size() - done);
    frontend::synth_change(s, at, c.on, c.divisor);
  }
  frontend::synth_render(s, static_cast<double>(out.size() + frontend::BLEP_HALF), out.data() + done, out.size() - done);
  return out;
}

// A square wave with no band limit or fade, restarted at phase 0 at each change, as a naive
// oscillator per note makes it.
std::vector<float> naive(const std::vector<Change>& changes, double seconds) {
  std::vector<float> out(static_cast<size_t>(seconds * SYNTH_RATE));
  for (size_t k = 0; k < changes.size(); ++k) {
    if (!changes[k].on) continue;
    const size_t from = static_cast<size_t>(changes[k].seconds * SYNTH_RATE);
    const size_t to = k + 1 < changes.size() ? static_cast<size_t>(changes[k + 1].seconds * SYNTH_RATE) : out.size();
    const double hz = static_cast<double>(platform::PIT_HZ) / changes[k].divisor;
    for (size_t i = from; i < to; ++i)
      out[i] = std::fmod(static_cast<double>(i - from) * hz / SYNTH_RATE, 1.0) < 0.5 ? 0.25f : -0.25f;
  }
  return out;
}

// B4, C4 and E4 of the level-start tune with rests between.
const std::vector<Change> TUNE = {{0.05, true, 2416}, {0.2, true, 4555}, {0.3, true, 3616}, {0.45, false, 1},
                                  {0.55, true, 2416}, {0.7, false, 1}};

TEST(SoundCheck, TheSynthsTuneIsFoundCleanNoteByNote) {
  const sound_check::Report r = sound_check::check(synth(TUNE, 0.8), SYNTH_RATE);
  EXPECT_EQ(r.starts, 2);
  EXPECT_EQ(r.stops, 2);
  EXPECT_EQ(r.changes, 2);
  EXPECT_EQ(r.notes, 4);
  EXPECT_LT(r.worst_jump, 0.05);
  EXPECT_GT(r.shortest_fade_ms, 1.5);
  EXPECT_GE(r.worst_change_ratio, 0.98);
  EXPECT_LT(std::abs(r.worst_pitch_cents), 0.5);
  EXPECT_LT(r.worst_non_harmonic_db, -60);
  EXPECT_GE(r.spectral_notes, 3);
  EXPECT_EQ(r.divisors, (std::vector<int>{2416, 3616, 4555}));
}

TEST(SoundCheck, EachFaultIsFoundWhereItIs) {
  // A note's end cut off at full level.
  std::vector<float> cut = synth(TUNE, 0.8);
  std::fill(cut.begin() + static_cast<ptrdiff_t>(0.44 * SYNTH_RATE), cut.begin() + static_cast<ptrdiff_t>(0.5 * SYNTH_RATE),
            0.0f);
  sound_check::Report r = sound_check::check(cut, SYNTH_RATE);
  EXPECT_GT(r.worst_jump, 0.5);
  EXPECT_NEAR(r.worst_jump_at, 0.44, 0.001);
  EXPECT_LT(r.shortest_fade_ms, 0.1);

  // Notes started at phase 0 without a band limit: jumps, short half-periods at the changes,
  // and the folded harmonics of the edges.
  // (The change to C4 comes a tenth of a period into B4's low half.)
  const double b4_period = 2416.0 / static_cast<double>(platform::PIT_HZ);
  r = sound_check::check(naive({{0.05, true, 2416}, {0.05 + 74.6 * b4_period, true, 4555}, {0.4, false, 1}}, 0.5),
                         SYNTH_RATE);
  EXPECT_GT(r.worst_jump, 0.9);
  EXPECT_LT(r.worst_change_ratio, 0.9);
  EXPECT_GT(r.worst_non_harmonic_db, -40);

  // A note 17 cents sharp of the tables.
  r = sound_check::check(synth({{0.05, true, 2400}, {0.4, false, 1}}, 0.5), SYNTH_RATE);
  EXPECT_NEAR(r.worst_pitch_cents, 1200 * std::log2(2416.0 / 2400), 0.5);

  // Noise 50 dB under the note.
  std::vector<float> noisy = synth({{0.05, true, 2416}, {0.4, false, 1}}, 0.5);
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.25f * 0.00316f);
  for (size_t i = static_cast<size_t>(0.1 * SYNTH_RATE); i < static_cast<size_t>(0.35 * SYNTH_RATE); ++i)
    noisy[i] += noise(random);
  r = sound_check::check(noisy, SYNTH_RATE);
  EXPECT_NEAR(r.worst_non_harmonic_db, -50, 4);
}

TEST(SoundCheck, ReadsRawAndWaveFilesAndRefusesOthers) {
  const vormix::testing::ScratchDir scratch("sound-check");
  const std::string dir = scratch.string();
  const std::string raw = dir + "/sound.raw", wav = dir + "/sound.wav", bad = dir + "/bad.wav";
  {
    std::ofstream out(raw, std::ios::binary);
    for (const int16_t v : std::initializer_list<int16_t>{0, 16384, -16384, 32767}) out.write(reinterpret_cast<const char*>(&v), 2);
    std::ofstream w(wav, std::ios::binary);
    const char header[] = "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x20\0data\x08\0\0\0";
    w.write(header, sizeof header - 1);
    for (float v : {0.5f, -0.25f}) w.write(reinterpret_cast<const char*>(&v), 4);
    std::ofstream b(bad, std::ios::binary);
    const char eight_bit[] = "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x44\xac\0\0\x01\0\x08\0data\x02\0\0\0\x80\x80";
    b.write(eight_bit, sizeof eight_bit - 1);
  }
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(sound_check::read_samples(raw, 48000, samples, rate, error)) << error;
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(samples, (std::vector<float>{0, 0.5f, -0.5f, 32767 / 32768.0f}));
  ASSERT_TRUE(sound_check::read_samples(wav, 48000, samples, rate, error)) << error;
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(samples, (std::vector<float>{0.5f, -0.25f}));
  EXPECT_FALSE(sound_check::read_samples(bad, 48000, samples, rate, error));
  EXPECT_NE(error.find("not 16-bit PCM or 32-bit float"), std::string::npos) << error;
  EXPECT_FALSE(sound_check::read_samples(dir + "/missing.wav", 48000, samples, rate, error));
}

}  // namespace
}  // namespace vormix
