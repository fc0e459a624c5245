#include "sdl/audio_out.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

int64_t queued_samples(const AudioOut& a) {
  return static_cast<int64_t>(SDL_GetQueuedAudioSize(a.device) / sizeof(int16_t));
}

void submit(AudioOut& a, const float* samples, size_t count) {
  if (count == 0) return;
  a.pcm.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float v = std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f;
    a.pcm[i] = static_cast<int16_t>(v + (v < 0 ? -0.5f : 0.5f));
  }
  if (SDL_QueueAudio(a.device, a.pcm.data(), static_cast<uint32_t>(count * sizeof(int16_t))) == 0)
    a.queued_total += count;
}

void submit_silence(AudioOut& a, int64_t count) {
  if (count <= 0) return;
  a.mix.assign(static_cast<size_t>(count), 0.0f);
  submit(a, a.mix.data(), a.mix.size());
}

// How many of `n` samples to leave out to bring `delay` back to the target: any number in
// silence, whole periods of the tone otherwise, so the wave goes on without a jump.
size_t samples_to_trim(const SpeakerSynth& synth, int64_t delay, size_t n) {
  const bool silent = synth_silent(synth);
  if (delay <= DELAY_HIGH || (!silent && delay <= DELAY_LIMIT)) return 0;
  const double excess = static_cast<double>(std::min<int64_t>(delay - DELAY_TARGET, static_cast<int64_t>(n)));
  if (silent) return static_cast<size_t>(excess);
  const double period = 2 * synth.half_period;
  if (period <= 0 || period > excess) return 0;
  return static_cast<size_t>(std::lround(std::floor(excess / period) * period));
}

// Renders the synth up to `until` into the queue. `wall` is where the wall clock stands: a
// sample queued now leaves the queue `queued` samples from now, so its delay is that, plus how
// far its time already lies behind the wall clock. All in samples.
void render_until(AudioOut& a, double until, double wall) {
  for (;;) {
    const uint64_t ready = synth_ready(a.synth, until);
    if (ready <= a.synth.emitted) return;
    const uint64_t first = a.synth.emitted;
    const int64_t queued = queued_samples(a);
    int64_t delay = queued + static_cast<int64_t>(std::floor(wall)) - static_cast<int64_t>(first);
    if (queued == 0 || (delay < DELAY_LOW && synth_silent(a.synth))) {
      // The device ran dry, or nearly: start again with the target's worth of silence.
      submit_silence(a, DELAY_TARGET - std::max<int64_t>(0, delay));
      ++a.refills;
      delay = DELAY_TARGET;
    }
    a.mix.resize(static_cast<size_t>(std::min<uint64_t>(ready - first, 4096)));
    const size_t n = synth_render(a.synth, until, a.mix.data(), a.mix.size());
    if (n == 0) return;
    const size_t skip = samples_to_trim(a.synth, delay, n);
    if (skip > 0) ++a.trims;
    const uint64_t base = a.queued_total;
    submit(a, a.mix.data() + skip, n - skip);
    for (AudioOut::InFlight& f : a.in_flight)
      if (!f.queued && f.sample < first + n) {
        f.queued = true;
        f.index = base + (f.sample > first + skip ? f.sample - first - skip : 0);
      }
  }
}

void note_consumed(AudioOut& a, int64_t now_ns) {
  const uint64_t consumed = a.queued_total - static_cast<uint64_t>(queued_samples(a));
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

void audio_set_volume(AudioOut& a, int percent) { a.synth.amplitude = 0.25f * static_cast<float>(percent) / 100.0f; }

void audio_take_changes(AudioOut& a, std::vector<platform::SpeakerChange>& changes, const Pacer& pacer,
                        int64_t now_ns) {
  for (const platform::SpeakerChange& c : changes) {
    if (a.device == 0) break;
    const double at = sample_time(c.cycles);
    render_until(a, at, at);
    synth_change(a.synth, at, c.on, c.divisor);
    if (a.in_flight.size() < 4096)
      a.in_flight.push_back({pacer_due(pacer, c.cycles), static_cast<uint64_t>(std::ceil(at))});
  }
  changes.clear();
  if (a.device != 0) note_consumed(a, now_ns);
}

void audio_feed(AudioOut& a, uint64_t cycles, uint64_t wall, int64_t now_ns) {
  if (a.device == 0) return;
  render_until(a, sample_time(cycles), sample_time(wall));
  note_consumed(a, now_ns);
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
  synth_fade_in(a.synth);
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
