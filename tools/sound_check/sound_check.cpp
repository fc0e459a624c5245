/*
 * Measures clicks and false notes in captured samples. read_samples turns a file into floats and a
 * rate, check fills a Report from them, and to_json prints it. Within check, the peak comes first
 * because the silence threshold and the jumps scale with it; then each sound goes through its two
 * ends, its zero crossings, the notes grouped from those, and the gaps between neighbouring notes.
 * Pitch comes from the spacing of crossings, and the FFT only weighs energy around a pitch already
 * known. Positions stay in samples until they are stored in the Report as seconds.
 */
#include "sound_check/sound_check.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "data/tables.h"
#include "platform/clock.h"

namespace vormix::sound_check {
namespace {

constexpr double SILENCE_MS = 0.5;     // quiet this long is silence
constexpr double FULL_LEVEL = 0.8;     // a fade ends at this share of the sound's peak
// 3% is about half a semitone (51 cents), so neighbouring semitones, some 6% apart, split into two
// notes.
constexpr double SAME_PITCH = 0.03;    // half-periods this close belong to one note
constexpr int MIN_HALF_PERIODS = 4;    // a note has at least so many
constexpr int PITCHED_PERIODS = 8;     // notes this long have their pitch measured
constexpr double FADE_GUARD_MS = 3;    // the ends of a sound left out of its spectrum
constexpr double TOP_HZ = 20000;       // the spectrum looked at
// Counted in bins of the unpadded stretch. The main lobe of this window reaches 4 bins to each
// side, so 5 leaves a margin.
constexpr double LOBE_BINS = 5;        // a harmonic's share of a Blackman-Harris spectrum, each side
// Harmonics 12 bins apart, each claiming 5 on both sides, leave 2 bins between them that can count
// as off the harmonics.
constexpr double MIN_SPACING_BINS = 12;

// Sample indices, with `end` one past the last loud sample.
struct Span {
  size_t begin, end;
};

struct Note {
  double first, last;  // its first and last zero crossing (samples)
  int halves;          // half-periods between them
  double half() const { return (last - first) / halves; }
};

std::vector<int> table_divisors() {
  std::vector<int> d;
  // Each table is read up to its entry with divisor 0; a divisor of 1 is left out but does not end
  // the table.
  for (const data::TuneEntry* tune : {data::TUNE_LEVEL_START, data::TUNE_BONUS, data::TUNE_DEATH, data::TUNE_DOT})
    for (const data::TuneEntry* e = tune; e->divisor != 0; ++e)
      if (e->divisor > 1 && std::find(d.begin(), d.end(), e->divisor) == d.end()) d.push_back(e->divisor);
  std::sort(d.begin(), d.end());
  return d;
}

// The cents from `hz` to the nearest note of the tables, and that note's divisor.
double cents_off(double hz, const std::vector<int>& table, int& divisor) {
  double best = std::numeric_limits<double>::infinity();
  for (int d : table) {
    // Positive is sharp: 442 Hz against divisor 2712 (439.96 Hz) gives about +8 cents. With an
    // empty table the result stays infinite and `divisor` is untouched.
    const double c = 1200 * std::log2(hz * d / static_cast<double>(platform::PIT_HZ));
    if (std::abs(c) < std::abs(best)) {
      best = c;
      divisor = d;
    }
  }
  return best;
}

// The sounds: stretches between silences.
std::vector<Span> sounds_in(const std::vector<float>& x, double quiet, size_t silence) {
  std::vector<Span> out;
  size_t i = 0;
  const size_t n = x.size();
  while (i < n) {
    while (i < n && std::abs(x[i]) <= quiet) ++i;
    if (i == n) break;
    const size_t begin = i;
    size_t end = i;
    size_t run = 0;
    for (; i < n; ++i) {
      // A wave is briefly quiet at every zero crossing, so only an unbroken run of `silence` quiet
      // samples ends the sound, 24 of them at 48000 Hz.
      if (std::abs(x[i]) <= quiet) {
        if (++run >= silence) break;
      } else {
        run = 0;
        // Moves only on a loud sample, so the quiet tail is left out and x[end - 1] is the last
        // audible sample, which check needs to measure the jump at a stop.
        end = i + 1;
      }
    }
    out.push_back({begin, end});
  }
  return out;
}

// The zero crossings within a sound, placed between samples by interpolation.
std::vector<double> crossings(const std::vector<float>& x, Span s) {
  std::vector<double> t;
  for (size_t i = s.begin + 1; i < s.end; ++i) {
    const double a = x[i - 1], b = x[i];
    // With 0.3 at index 9 and -0.1 at index 10 the crossing is 9 + 0.3 / 0.4 = 9.75. A sample of
    // exactly 0 counts once, on arrival, because the next pair starts from 0 and meets neither
    // condition.
    if ((a < 0 && b >= 0) || (a > 0 && b <= 0)) t.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return t;
}

// Consecutive half-periods of one length, and the odd ones between them.
std::vector<Note> notes_in(const std::vector<double>& t) {
  std::vector<Note> notes;
  size_t i = 0;
  while (i + 1 < t.size()) {
    size_t j = i + 1;
    double sum = t[j] - t[i];
    while (j + 1 < t.size()) {
      // Comparing with the mean so far, not with the previous half-period, evens out jitter while
      // still ending the note when the pitch drifts away.
      const double mean = sum / static_cast<double>(j - i);
      const double h = t[j + 1] - t[j];
      if (std::abs(h - mean) > SAME_PITCH * mean) break;
      sum += h;
      ++j;
    }
    if (static_cast<int>(j - i) >= MIN_HALF_PERIODS) {
      notes.push_back({t[i], t[j], static_cast<int>(j - i)});
      // The next note may start at the crossing where this one ended. Crossings 0, 100, 200, 300,
      // 400, 480, 560, 640, 720 give the notes 0 to 400 and 400 to 720, with nothing between them.
      i = j;
    } else {
      ++i;
    }
  }
  return notes;
}

// Falls to nearly 0 at both ends, so cutting a stretch in mid-period does not smear its harmonics
// over the spectrum. Needs n of at least 2.
double blackman_harris(size_t i, size_t n) {
  const double pi = std::acos(-1.0);
  const double p = 2 * pi * static_cast<double>(i) / static_cast<double>(n - 1);
  return 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
}

// Energy off the harmonics of `hz` against energy on them, in dB; NaN when the stretch is too
// short for the harmonics to stand apart.
double non_harmonic_db(const std::vector<float>& x, size_t begin, size_t end, double hz, int rate) {
  const size_t n = end - begin;
  // At 48000 Hz a stretch of 4800 samples can judge pitches from 12 * 48000 / 4800 = 120 Hz up.
  if (n < 512 || hz < MIN_SPACING_BINS * rate / static_cast<double>(n)) return std::nan("");
  // Zero padding to a power of two, 16384 for 4800 samples, samples the lobes more finely but does
  // not narrow them. That is why bin_hz below divides by m and lobe_hz by n.
  size_t m = 1;
  while (m < 2 * n) m *= 2;
  std::vector<double> in(m, 0.0);
  std::vector<fftw_complex> out(m / 2 + 1);
  for (size_t i = 0; i < n; ++i) in[i] = x[begin + i] * blackman_harris(i, n);
  // FFTW_ESTIMATE plans without writing to the arrays, so the input may be filled beforehand;
  // other planning modes can overwrite it.
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(m), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  const double bin_hz = static_cast<double>(rate) / static_cast<double>(m);
  const double lobe_hz = LOBE_BINS * rate / static_cast<double>(n);
  double on = 0, off = 0;
  for (size_t k = 0; k <= m / 2 && static_cast<double>(k) * bin_hz <= TOP_HZ; ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    const double e = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    // Below half the pitch this rounds to 0, so a DC offset and rumble count as energy off the
    // harmonics.
    const double harmonic = std::round(f / hz);
    if (harmonic >= 1 && std::abs(f - harmonic * hz) <= lobe_hz) on += e;
    else off += e;
  }
  // The floor keeps the logarithm finite when nothing lies off the harmonics.
  return on > 0 ? 10 * std::log10(std::max(off, 1e-30) / on) : std::nan("");
}

}  // namespace

Report check(const std::vector<float>& x, int rate) {
  Report r;
  r.seconds = static_cast<double>(x.size()) / rate;
  for (float v : x) r.peak = std::max(r.peak, static_cast<double>(std::abs(v)));
  // Pure silence returns the Report's defaults, so its worst_change_ratio is 0, not the 1 set at
  // the end for sound without a measured change.
  if (r.peak == 0) return r;
  const std::vector<int> table = table_divisors();
  // A thousandth of the peak, but at least one and a half 16-bit steps, so that a flicker of one
  // step still counts as silence in a faint capture.
  const double quiet = std::max(r.peak * 1e-3, 1.5 / 32768);
  const size_t silence = static_cast<size_t>(SILENCE_MS * rate / 1000);
  const double ms = 1000.0 / rate;
  // Minimums start at infinity so that the first measurement replaces them; whatever is still
  // infinite is swapped for a finite value before returning.
  r.shortest_fade_ms = std::numeric_limits<double>::infinity();
  r.worst_change_ratio = std::numeric_limits<double>::infinity();
  const auto fade = [&](double length, size_t at) {
    if (length * ms < r.shortest_fade_ms) {
      r.shortest_fade_ms = length * ms;
      r.shortest_fade_at = static_cast<double>(at) / rate;
    }
  };
  const auto jump = [&](double v, size_t at) {
    if (std::abs(v) / r.peak > r.worst_jump) {
      r.worst_jump = std::abs(v) / r.peak;
      r.worst_jump_at = static_cast<double>(at) / rate;
    }
  };
  for (const Span s : sounds_in(x, quiet, silence)) {
    // Fades are judged against this sound's own level, so a soft sound beside a loud one is still
    // measured properly. Jumps are a share of the whole capture's peak.
    double level = 0;
    for (size_t i = s.begin; i < s.end; ++i) level = std::max(level, static_cast<double>(std::abs(x[i])));
    // Starts and stops the capture cut through are not the sound's own.
    if (s.begin > 0) {
      ++r.starts;
      jump(x[s.begin], s.begin);
      // A hard edge, already at full level in its first sample, gives a fade of 0 ms; 48 samples
      // at 48000 Hz give 1 ms.
      size_t i = s.begin;
      while (i < s.end && std::abs(x[i]) < FULL_LEVEL * level) ++i;
      fade(static_cast<double>(i - s.begin), s.begin);
    }
    if (s.end < x.size()) {
      ++r.stops;
      jump(x[s.end - 1], s.end - 1);
      size_t i = s.end;
      while (i > s.begin && std::abs(x[i - 1]) < FULL_LEVEL * level) --i;
      fade(static_cast<double>(s.end - i), s.end);
    }
    const std::vector<double> t = crossings(x, s);
    const std::vector<Note> notes = notes_in(t);
    r.notes += static_cast<int>(notes.size());
    // The level changes during a fade, which spreads energy around the harmonics and would read as
    // a false tone.
    const double guard = FADE_GUARD_MS * rate / 1000;
    for (size_t k = 0; k < notes.size(); ++k) {
      const Note& n = notes[k];
      // Two half-periods make a period: 50 samples each at 48000 Hz is 480 Hz.
      const double hz = rate / (2 * n.half());
      if (n.halves >= 2 * PITCHED_PERIODS) {
        ++r.pitched_notes;
        int divisor = 0;
        const double c = cents_off(hz, table, divisor);
        if (std::abs(c) < 10 && std::find(r.divisors.begin(), r.divisors.end(), divisor) == r.divisors.end())
          r.divisors.push_back(divisor);
        // Compared by size but stored with its sign, so the report tells sharp from flat.
        if (std::abs(c) > std::abs(r.worst_pitch_cents)) {
          r.worst_pitch_cents = c;
          r.worst_pitch_at = n.first / rate;
        }
      }
      const double from = std::max(n.first, static_cast<double>(s.begin) + guard);
      const double to = std::min(n.last, static_cast<double>(s.end) - guard);
      if (to > from) {
        const double db = non_harmonic_db(x, static_cast<size_t>(std::ceil(from)), static_cast<size_t>(to), hz, rate);
        if (!std::isnan(db)) {
          ++r.spectral_notes;
          if (db > r.worst_non_harmonic_db) {
            r.worst_non_harmonic_db = db;
            r.worst_non_harmonic_at = from / rate;
          }
        }
      }
      // The first note has no neighbour within its sound; a new pitch after silence counts as a
      // stop and a start, not as a change.
      if (k == 0) continue;
      // Between two notes of one sound: every half-period there is measured against the
      // shorter of the two notes' (two notes of one pitch apart from a stray crossing too).
      const Note& before = notes[k - 1];
      if (std::abs(before.half() - n.half()) > SAME_PITCH * std::min(before.half(), n.half())) ++r.changes;
      const double shorter = std::min(before.half(), n.half());
      double previous = before.last;
      double shortest = std::numeric_limits<double>::infinity();
      // If a note of half-periods of 100 ends at 400 and one of 80 starts at 430, the gap of 30
      // gives 30 / 80 = 0.375, a cut half-period. Notes sharing a crossing have no gap, so
      // `shortest` stays infinite and the worst ratio is kept.
      for (double c : t)
        if (c > before.last && c <= n.first) {
          shortest = std::min(shortest, (c - previous) / shorter);
          previous = c;
        }
      if (shortest < r.worst_change_ratio) {
        r.worst_change_ratio = shortest;
        r.worst_change_at = before.last / rate;
      }
    }
  }
  std::sort(r.divisors.begin(), r.divisors.end());
  if (std::isinf(r.shortest_fade_ms)) r.shortest_fade_ms = 0;
  if (std::isinf(r.worst_change_ratio)) r.worst_change_ratio = 1;
  return r;
}

namespace {

// The bytes go through uint8_t because char may be signed, and a byte of 0x80 or more would then
// fill the higher bits with ones. The caller keeps at + 4 within the string.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

void pcm16(const std::string& b, size_t from, size_t to, size_t stride, std::vector<float>& out) {
  // The stride steps over the other channels, and an odd byte at the end is dropped. -32768
  // becomes exactly -1.
  for (size_t i = from; i + 2 <= to; i += stride) out.push_back(static_cast<int16_t>(le16(b, i)) / 32768.0f);
}

}  // namespace

bool read_samples(const std::string& path, int raw_rate, std::vector<float>& samples, int& rate, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::string b{std::istreambuf_iterator<char>(in), {}};
  samples.clear();
  // Whatever lacks the RIFF and WAVE marks is taken as raw samples, so an empty file succeeds with
  // none.
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    rate = raw_rate;
    pcm16(b, 0, b.size(), 2, samples);
    return true;
  }
  uint16_t format = 0, channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = le32(b, at + 4);
    const size_t body = at + 8;
    // Clamped to the file, so a data chunk that declares more than is there still yields the
    // samples present.
    const size_t end = std::min(b.size(), body + size);
    if (id == "fmt " && size >= 16) {
      format = le16(b, body);
      channels = le16(b, body + 2);
      rate = static_cast<int>(le32(b, body + 4));
      bits = le16(b, body + 14);
    } else if (id == "data") {
      // The format chunk has to come before the data; otherwise channels is still 0 and the file
      // is refused.
      if (channels == 0 || rate <= 0) break;
      const size_t frame = static_cast<size_t>(channels) * bits / 8;
      if (format == 1 && bits == 16) {
        pcm16(b, body, end, frame, samples);
        return true;
      }
      if (format == 3 && bits == 32) {
        for (size_t i = body; i + 4 <= end; i += frame) {
          const uint32_t u = le32(b, i);
          float v;
          // Copies the bits, since converting u to float would give its integer value.
          std::memcpy(&v, &u, sizeof v);
          samples.push_back(v);
        }
        return true;
      }
      break;
    }
    // Chunks are padded to an even length that their size does not include: after a size of 5 the
    // next header is 6 bytes on.
    at = body + size + (size & 1);
  }
  error = path + " is not 16-bit PCM or 32-bit float WAV";
  return false;
}

std::string to_json(const Report& r) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\"seconds\": %.3f, \"peak\": %.4f, \"starts\": %d, \"stops\": %d, \"changes\": %d, \"notes\": %d, "
                "\"worst_jump\": %.4f, \"worst_jump_at\": %.4f, \"shortest_fade_ms\": %.3f, \"shortest_fade_at\": %.4f, "
                "\"worst_change_ratio\": %.4f, \"worst_change_at\": %.4f, \"worst_pitch_cents\": %.3f, "
                "\"worst_pitch_at\": %.4f, \"pitched_notes\": %d, \"worst_non_harmonic_db\": %.1f, "
                "\"worst_non_harmonic_at\": %.4f, \"spectral_notes\": %d, \"divisors\": [",
                r.seconds, r.peak, r.starts, r.stops, r.changes, r.notes, r.worst_jump, r.worst_jump_at,
                r.shortest_fade_ms, r.shortest_fade_at, r.worst_change_ratio, r.worst_change_at, r.worst_pitch_cents,
                r.worst_pitch_at, r.pitched_notes, r.worst_non_harmonic_db, r.worst_non_harmonic_at, r.spectral_notes);
  // The divisors vary in number, so they are appended here rather than in the fixed buffer, and
  // the closing brackets follow them.
  std::string json = text;
  for (size_t i = 0; i < r.divisors.size(); ++i) json += (i > 0 ? ", " : "") + std::to_string(r.divisors[i]);
  return json + "]}";
}

}  // namespace vormix::sound_check
