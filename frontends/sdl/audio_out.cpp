#include "sdl/audio_out.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

uint32_t queued_samples(const AudioOut& a) {
  return SDL_GetQueuedAudioSize(a.device) / static_cast<uint32_t>(sizeof(int16_t));
}

void submit(AudioOut& a, const float* samples, size_t count) {
  a.pcm.resize(count);
  for (size_t i = 0; i < count; ++i)
    a.pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  if (count > 0 && SDL_QueueAudio(a.device, a.pcm.data(), static_cast<uint32_t>(count * sizeof(int16_t))) == 0)
    a.queued_total += count;
}

void submit_silence(AudioOut& a, uint32_t count) {
  a.mix.assign(count, 0.0f);
  submit(a, a.mix.data(), count);
  a.stream_shift += count;
}

// Renders the synth up to `until` (samples) into the queue, keeping the queue near its target.
void render_until(AudioOut& a, double until) {
  for (;;) {
    const uint64_t ready = synth_ready(a.synth, until);
    if (ready <= a.synth.emitted) return;
    a.mix.resize(static_cast<size_t>(std::min<uint64_t>(ready - a.synth.emitted, 4096)));
    const size_t n = synth_render(a.synth, until, a.mix.data(), a.mix.size());
    if (n == 0) return;
    const uint32_t queued = queued_samples(a);
    // The device's clock and the wall clock drift apart: trim the queue back to its target,
    // in silence where possible, and refill it when the device ran dry.
    size_t skip = 0;
    if (queued + n > QUEUE_LIMIT || (queued + n > QUEUE_HIGH && synth_silent(a.synth)))
      skip = std::min<size_t>(n, queued + n - QUEUE_TARGET);
    if (skip > 0) {
      a.stream_shift -= static_cast<int64_t>(skip);
      ++a.trims;
    } else if (queued == 0) {
      submit_silence(a, QUEUE_TARGET - queued);
      ++a.refills;
    }
    submit(a, a.mix.data() + skip, n - skip);
  }
}

void note_consumed(AudioOut& a, int64_t now_ns) {
  const uint64_t consumed = a.queued_total - queued_samples(a);
  while (!a.in_flight.empty() && a.in_flight.front().index < consumed) {
    const int64_t ns = std::max<int64_t>(0, now_ns - a.in_flight.front().due_ns);
    ++a.latency.count;
    a.latency.total_ns += ns;
    a.latency.max_ns = std::max(a.latency.max_ns, ns);
    a.in_flight.pop_front();
  }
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
  a.synth.amplitude = 0.25f * static_cast<float>(volume_percent) / 100.0f;
  submit_silence(a, QUEUE_TARGET);
  SDL_PauseAudioDevice(a.device, 0);
  return true;
}

void audio_take_changes(AudioOut& a, std::vector<platform::SpeakerChange>& changes, const Pacer& pacer,
                        int64_t now_ns) {
  for (const platform::SpeakerChange& c : changes) {
    if (a.device == 0) break;
    const double at = sample_time(c.cycles);
    render_until(a, at);
    synth_change(a.synth, at, c.on, c.divisor);
    const int64_t index = static_cast<int64_t>(std::ceil(at)) + a.stream_shift;
    if (a.in_flight.size() < 4096 && index >= 0)
      a.in_flight.push_back({static_cast<uint64_t>(index), pacer_due(pacer, c.cycles)});
  }
  changes.clear();
  if (a.device != 0) note_consumed(a, now_ns);
}

void audio_feed(AudioOut& a, uint64_t cycles, int64_t now_ns) {
  if (a.device == 0) return;
  render_until(a, sample_time(cycles));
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
  a.stream_shift = static_cast<int64_t>(a.queued_total) - static_cast<int64_t>(a.synth.emitted);
  submit_silence(a, QUEUE_TARGET);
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
