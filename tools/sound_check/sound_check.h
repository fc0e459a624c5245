// A check of captured speaker sound: finds every start, stop and change of a note in the
// samples and measures what makes a click or a false note.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vormix::sound_check {

struct Report {
  double seconds = 0;
  double peak = 0;  // the largest sample, full scale 1
  int starts = 0, stops = 0, changes = 0;  // of notes: out of silence, into silence, of pitch
  int notes = 0;                          // steady stretches of one pitch
  // The largest step between silence and the first or last sample of a sound, as a share of
  // the peak, and when (seconds).
  double worst_jump = 0;
  double worst_jump_at = 0;
  // The shortest time a start takes from silence to its full level, or a stop from it to
  // silence (ms), and when.
  double shortest_fade_ms = 0;
  double shortest_fade_at = 0;
  // At a change of pitch: the shortest half-period between the two notes over the shorter of
  // the two notes' half-periods (1 or more when the change keeps whole half-periods).
  double worst_change_ratio = 0;
  double worst_change_at = 0;
  // The largest pitch error of a note (of 8 periods or more) against the nearest note of the
  // tune tables, 1193182 / divisor Hz, in cents.
  double worst_pitch_cents = 0;
  double worst_pitch_at = 0;
  int pitched_notes = 0;
  std::vector<int> divisors;  // the tune tables' notes heard (within 10 cents), in order of divisor
  // The most energy that is not a harmonic of its note, below 20 kHz, against the note's
  // harmonics (dB; lower is cleaner), over the notes long enough to tell the two apart.
  double worst_non_harmonic_db = -200;
  double worst_non_harmonic_at = 0;
  int spectral_notes = 0;
};

Report check(const std::vector<float>& samples, int rate);

// Samples from a file: a WAV file (16-bit PCM or 32-bit float, its first channel), or raw
// signed 16-bit little-endian mono at `raw_rate`. False with the reason in `error`.
bool read_samples(const std::string& path, int raw_rate, std::vector<float>& samples, int& rate, std::string& error);

std::string to_json(const Report& r);

}  // namespace vormix::sound_check
