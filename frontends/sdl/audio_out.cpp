#include "sdl/audio_out.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

// The device's queue is asked once a wake of the program; calls closer together than this are
// the same wake.
constexpr int64_t LOOK_GAP_NS = 1'000'000;

// What is in the device queue as of the last look: what was queued since is counted, what the
// device took since is not known until the next look.
int64_t queued_samples(const AudioOut& a) { return static_cast<int64_t>(a.queued_total - a.consumed); }

void submit(AudioOut& a, const float* samples, size_t count) {
  if (count == 0) return;
  if (a.cone) {
    a.shaped.assign(samples, samples + count);
    cone_process(*a.cone, a.shaped.data(), count);
    if (a.cone_share != 1 || a.cone_target != 1) {
      glide_sound(samples, a.shaped.data(), count, a.cone_share, a.cone_target);
      if (a.cone_share == 0) a.cone.reset();
    }
    samples = a.shaped.data();
  }
  a.pcm.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float v = std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f;
    a.pcm[i] = static_cast<int16_t>(v + (v < 0 ? -0.5f : 0.5f));
  }
  if (SDL_QueueAudio(a.device, a.pcm.data(), static_cast<uint32_t>(count * sizeof(int16_t))) == 0) {
    a.queued_total += count;
    a.last_sample = a.pcm[count - 1];
  }
}

void submit_silence(AudioOut& a, int64_t count) {
  if (count <= 0) return;
  a.mix.assign(static_cast<size_t>(count), 0.0f);
  submit(a, a.mix.data(), a.mix.size());
}

bool steady_tone(const AudioOut& a) {
  const SpeakerSynth& s = a.synth;
  return s.on && s.running && s.switch_count == 0 && s.gain == 1 && s.gain_target == 1 &&
         s.amplitude == s.amplitude_target && a.rendered_to >= a.steady_from;
}

// About to run dry in a tone that cannot be lengthened: a copy of the synth fades out (a fade in
// under way first runs its course), a gap of silence follows, and the synth goes on from where
// it stood with a fade in.
void fade_gap(AudioOut& a) {
  SpeakerSynth tail = a.synth;
  a.mix.resize(2 * RAMP_SAMPLES + 2 * BLEP_HALF);
  size_t n = 0;
  if (tail.gain < tail.gain_target) {
    const auto rest = static_cast<uint64_t>(std::ceil((tail.gain_target - tail.gain) * RAMP_SAMPLES));
    n = synth_render(tail, static_cast<double>(tail.emitted + rest + BLEP_HALF - 1), a.mix.data(), RAMP_SAMPLES);
  }
  synth_fade_out(tail);
  n += synth_render(tail, static_cast<double>(tail.emitted + RAMP_SAMPLES + 2 * BLEP_HALF + BLEP_HALF),
                    a.mix.data() + n, a.mix.size() - n);
  submit(a, a.mix.data(), n);
  submit_silence(a, REFILL_GAP);
  synth_fade_in(a.synth);
}

// Moves the synth's time against virtual time to bring `delay` back towards the target, where
// that is inaudible: `until` is where the synth is to be made up to next (its time), and so
// much of silence or steady tone lies between where it stands and there. Returns the new until.
double keep_delay(AudioOut& a, double until, int64_t queued, int64_t delay) {
  const bool silent = synth_silent(a.synth);
  const bool steady = !silent && steady_tone(a);
  const double period = 2 * a.synth.half_period;
  const double room = until - a.rendered_to;
  double move = 0;  // > 0 lengthens the queue, < 0 shortens it
  // The device ran out with the sound not at rest (not for a resume, which empties the queue):
  // it cut the sound off.
  if (queued == 0 && a.last_sample != 0 && !a.resuming) ++a.dry_runs;
  if (queued == 0) a.last_sample = 0;
  if (queued == 0 && !silent) {
    // The sound has stopped already: it starts again with a fade.
    a.resuming = false;
    submit_silence(a, DELAY_TARGET - std::max<int64_t>(0, delay));
    synth_fade_in(a.synth);
    ++a.refills;
    return until;
  }
  a.resuming = false;
  if (silent && (queued == 0 || delay < DELAY_PAD)) {
    move = static_cast<double>(DELAY_TARGET - delay);
  } else if (delay < DELAY_LOW) {
    move = std::ceil(static_cast<double>(DELAY_TARGET - delay) / period) * period;
    if (!steady || move > DELAY_TARGET) {
      // A tone just started or changing pitch is steady a moment later: while the queue itself
      // holds out, wait for that.
      if (queued >= DELAY_LOW) return until;
      fade_gap(a);
      ++a.refills;
      return until;
    }
  } else if (silent && delay > DELAY_HIGH) {
    move = -std::min(static_cast<double>(delay - DELAY_TARGET), room);
  } else if (steady && delay > DELAY_TONE_HIGH) {
    move = -std::floor(std::min(static_cast<double>(delay - DELAY_TARGET), room) / period) * period;
  }
  if (move == 0) return until;
  if (move > 0) ++a.refills;
  else ++a.trims;
  a.shift -= move;
  return until + move;
}

// Renders the synth up to virtual time `until` into the queue. `wall` is where the wall clock
// stands: a sample queued now leaves the queue `queued` samples from now, so its delay is that,
// plus how far its time already lies behind the wall clock. All in samples.
void render_until(AudioOut& a, double until_virtual, double wall) {
  double until = until_virtual - a.shift;
  const uint64_t first = a.synth.emitted;
  if (synth_ready(a.synth, until) <= first) return;
  const int64_t queued = queued_samples(a);
  const int64_t delay = queued + static_cast<int64_t>(std::floor(wall - a.shift)) - static_cast<int64_t>(first);
  until = keep_delay(a, until, queued, delay);
  for (;;) {
    const uint64_t from = a.synth.emitted;
    a.mix.resize(4096);
    const size_t n = synth_render(a.synth, until, a.mix.data(), a.mix.size());
    if (n == 0) break;
    const uint64_t base = a.queued_total;
    submit(a, a.mix.data(), n);
    for (AudioOut::InFlight& f : a.in_flight)
      if (!f.queued && f.sample < from + n) {
        f.queued = true;
        f.index = base + (f.sample > from ? f.sample - from : 0);
      }
  }
  a.rendered_to = std::max(a.rendered_to, until);
}

// Asks the device how much of the queue it has taken, once a wake, and notes which speaker
// changes have left the queue since the last look.
void look(AudioOut& a, int64_t now_ns) {
  if (now_ns < a.next_look_ns) return;
  a.next_look_ns = now_ns + LOOK_GAP_NS;
  const uint64_t consumed = a.queued_total - SDL_GetQueuedAudioSize(a.device) / sizeof(int16_t);
  if (a.first_feed_ns == 0) {
    a.first_feed_ns = now_ns;
    a.first_consumed = consumed;
  }
  a.consumed = consumed;
  a.consumed_ns = now_ns;
  while (!a.in_flight.empty() && a.in_flight.front().queued && a.in_flight.front().index < consumed) {
    const int64_t due = a.in_flight.front().due_ns;
    ++a.latency.count;
    a.latency.total_low_ns += std::max<int64_t>(0, a.last_look_ns - due);
    a.latency.total_high_ns += std::max<int64_t>(0, now_ns - due);
    a.latency.max_high_ns = std::max(a.latency.max_high_ns, now_ns - due);
    a.in_flight.pop_front();
  }
  a.last_look_ns = now_ns;
}

}  // namespace

double sample_time(uint64_t cycles) {
  const uint64_t seconds = cycles / platform::PIT_HZ;
  const uint64_t rest = cycles % platform::PIT_HZ;
  return static_cast<double>(seconds * SYNTH_RATE) +
         static_cast<double>(rest) * SYNTH_RATE / static_cast<double>(platform::PIT_HZ);
}

bool audio_open(AudioOut& a, int volume_percent, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = SYNTH_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = DEVICE_PULL;
  SDL_AudioSpec have{};
  a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a.device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audio_set_volume(a, volume_percent);
  SDL_PauseAudioDevice(a.device, 0);
  return true;
}

void glide_sound(const float* clean, float* shaped, size_t count, float& share, float target) {
  constexpr float step = 1.0f / SOUND_SWITCH;
  for (size_t i = 0; i < count; ++i) {
    share = std::clamp(target, share - step, share + step);
    shaped[i] = clean[i] + (shaped[i] - clean[i]) * share;
  }
}

void audio_set_speaker(AudioOut& a, bool speaker) {
  if (speaker && !a.cone) {
    a.cone = speaker_cone(SYNTH_RATE);
    a.cone_share = 0;
  }
  a.cone_target = speaker ? 1.0f : 0.0f;
}

void audio_set_volume(AudioOut& a, int volume_percent) {
  synth_set_amplitude(a.synth, 0.25f * static_cast<float>(std::clamp(volume_percent, 0, 100)) / 100.0f);
}

double audio_device_pace(const AudioOut& a) {
  const int64_t ns = a.consumed_ns - a.first_feed_ns;
  if (a.first_feed_ns == 0 || ns < 1'000'000'000) return 0;
  return static_cast<double>(a.consumed - a.first_consumed) / (static_cast<double>(ns) * 1e-9 * SYNTH_RATE);
}

void audio_take_changes(AudioOut& a, std::vector<platform::SpeakerChange>& changes, const Pacer& pacer,
                        int64_t now_ns) {
  if (a.device != 0) look(a, now_ns);
  for (const platform::SpeakerChange& c : changes) {
    if (a.device == 0) break;
    const double at_virtual = sample_time(c.cycles);
    render_until(a, at_virtual, at_virtual);
    const double at = std::max(at_virtual - a.shift, a.rendered_to);
    // A new pitch takes over at the old one's next edge; a start fades in.
    a.steady_from = at + (a.synth.on ? a.synth.half_period : 0) + RAMP_SAMPLES + BLEP_HALF;
    synth_change(a.synth, at, c.on, c.divisor);
    a.rendered_to = at;
    if (a.in_flight.size() < 4096)
      a.in_flight.push_back({pacer_due(pacer, c.cycles), static_cast<uint64_t>(std::ceil(at))});
  }
  changes.clear();
}

void audio_feed(AudioOut& a, uint64_t cycles, uint64_t wall, int64_t now_ns) {
  if (a.device == 0) return;
  look(a, now_ns);
  render_until(a, sample_time(cycles), sample_time(wall));
}

void audio_pause(AudioOut& a) {
  if (a.device == 0) return;
  // A copy of the synth plays the fade; the real one goes on from the same instant later.
  SpeakerSynth tail = a.synth;
  synth_fade_out(tail);
  a.mix.resize(RAMP_SAMPLES + 2 * BLEP_HALF);
  const double until = static_cast<double>(tail.emitted + a.mix.size() + BLEP_HALF);
  const size_t n = synth_render(tail, until, a.mix.data(), a.mix.size());
  submit(a, a.mix.data(), n);
  a.in_flight.clear();
}

void audio_resume(AudioOut& a) {
  if (a.device == 0) return;
  SDL_ClearQueuedAudio(a.device);
  a.consumed = a.queued_total;
  a.next_look_ns = 0;
  synth_fade_in(a.synth);
  a.resuming = true;
}

void audio_resume_at(AudioOut& a, uint64_t cycles, bool on, uint16_t divisor) {
  if (a.device == 0) return;
  // The synth's own time goes on from where it stood: only its offset from virtual time moves.
  a.shift = sample_time(cycles) - a.rendered_to;
  a.steady_from = a.rendered_to + (a.synth.on ? a.synth.half_period : 0) + RAMP_SAMPLES + BLEP_HALF;
  synth_change(a.synth, a.rendered_to, on, divisor);
  audio_resume(a);
}

void audio_close(AudioOut& a) {
  if (a.device == 0) return;
  // The sound fades out from where it is; then the device stops.
  synth_fade_out(a.synth);
  a.mix.resize(RAMP_SAMPLES + 2 * BLEP_HALF);
  const size_t n = synth_render(a.synth, static_cast<double>(a.synth.emitted + a.mix.size() + BLEP_HALF),
                                a.mix.data(), a.mix.size());
  submit(a, a.mix.data(), n);
  for (int waited = 0; waited < 100 && SDL_GetQueuedAudioSize(a.device) > 0; ++waited) SDL_Delay(1);
  SDL_CloseAudioDevice(a.device);
  a.device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace vormix::frontend
