// The speaker through the host's sound device: speaker changes become samples at their virtual
// time, queued a little ahead of the device so that it never runs dry.
#pragma once
#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/speaker_cone.h"
#include "common/speaker_synth.h"
#include "platform/speaker.h"
#include "sdl/pacer.h"

namespace vormix::frontend {

// The delay from the speaker to the device: how long after its time a sample queued now will
// leave the queue. Enough to cover the device's 10 ms pulls; kept near the target because the
// device's clock and the wall clock drift apart. The queue is lengthened or shortened only by
// silence or by whole periods of a steady tone, so that no edit is heard; about to run dry in a
// tone that is not steady (a fade, a new pitch), the tone fades out and back in.
inline constexpr int64_t DELAY_TARGET = SYNTH_RATE * 15 / 1000;     // 15 ms
inline constexpr int64_t DELAY_PAD = SYNTH_RATE * 10 / 1000;        // 10 ms: silence added where silent
inline constexpr int64_t DELAY_LOW = SYNTH_RATE * 6 / 1000;         // 6 ms: periods of a tone added
inline constexpr int64_t DELAY_HIGH = SYNTH_RATE * 18 / 1000;       // 18 ms: silence left out
inline constexpr int64_t DELAY_TONE_HIGH = SYNTH_RATE * 21 / 1000;  // 21 ms: periods of a tone left out
inline constexpr uint16_t DEVICE_PULL = SYNTH_RATE / 100;           // 10 ms a pull
// The gap a tone that cannot wait fades out for when the queue itself holds less than DELAY_LOW.
inline constexpr int64_t REFILL_GAP = SYNTH_RATE * 8 / 1000;

// Each change's samples are seen to have left the queue at a look after they left: the delay
// lies between the look before and that look.
struct LatencyStats {
  uint64_t count = 0;
  int64_t total_low_ns = 0, total_high_ns = 0;
  int64_t max_high_ns = 0;
};

struct AudioOut {
  SDL_AudioDeviceID device = 0;
  SpeakerSynth synth;
  std::optional<SpeakerCone> cone;  // the speaker sound: every sample through the cone's filter
  // A switch between the sounds glides over SOUND_SWITCH samples: the share of the cone's sound
  // in what is heard, and where it goes (1: speaker, 0: clean, the cone then dropped).
  float cone_share = 1;
  float cone_target = 1;
  uint64_t queued_total = 0;  // samples handed to the device queue since it opened
  std::vector<float> mix;
  std::vector<float> shaped;  // mix through the cone
  std::vector<int16_t> pcm;
  // Speaker changes still on their way out: the wall time they were due, the synth's sample
  // they start at and, once that is queued, its place in the device queue.
  struct InFlight {
    int64_t due_ns;
    uint64_t sample;
    bool queued = false;
    uint64_t index = 0;
  };
  std::deque<InFlight> in_flight;
  LatencyStats latency;
  int64_t last_look_ns = 0;
  uint64_t trims = 0, refills = 0;
  uint64_t dry_runs = 0;  // the device ran out in a sound: the program was held up longer than the queue lasts
  int16_t last_sample = 0;  // the last sample queued
  bool resuming = false;  // the queue was emptied for a resume, not run dry
  // The synth's time is virtual time less `shift` samples: a trim adds to it, a refill takes
  // from it. Edits happen only where the synth stands still (silence) or repeats (a steady
  // tone), so they change no sample, only when the following changes sound.
  double shift = 0;
  double rendered_to = 0;  // the synth's time everything has been made up to
  double steady_from = 0;  // a tone is steady from here (its start's fade and new pitch done)
  // The device's pace against the program's clock: samples it had taken at the first feed and
  // at the latest, and when.
  int64_t first_feed_ns = 0;
  uint64_t first_consumed = 0;
  uint64_t consumed = 0;  // at the last look at the queue
  int64_t consumed_ns = 0;
  int64_t next_look_ns = 0;  // the queue is not asked again before
};

// Opens the default device at 48 kHz mono; false with the reason in `error` (the game then runs
// without sound).
bool audio_open(AudioOut& a, int volume_percent, std::string& error);
// Sets the volume in percent (0 silent, 100 full) while the sound plays: it glides, no click.
void audio_set_volume(AudioOut& a, int volume_percent);
// Switches to the speaker sound or back to the clean one while the sound plays, gliding from one
// to the other over SOUND_SWITCH samples.
void audio_set_speaker(AudioOut& a, bool speaker);
inline constexpr int SOUND_SWITCH = SYNTH_RATE / 100;  // 10 ms
// What is heard while it glides: `shaped` (the cone's sound) becomes the mix of it and `clean`
// at `share`, which moves towards `target` by 1 / SOUND_SWITCH a sample.
void glide_sound(const float* clean, float* shaped, size_t count, float& share, float target);
// How fast the device takes samples against the program's clock (1: at SYNTH_RATE); 0 for the
// first second.
double audio_device_pace(const AudioOut& a);
// Takes the machine's speaker changes (all at or before the virtual time now).
void audio_take_changes(AudioOut& a, std::vector<platform::SpeakerChange>& changes, const Pacer& pacer,
                        int64_t now_ns);
// Renders everything up to virtual time `cycles` into the device queue; `wall` is the virtual
// time the wall clock stands at, which the delay is measured against.
void audio_feed(AudioOut& a, uint64_t cycles, uint64_t wall, int64_t now_ns);
// The machine stops (pause): what plays fades out. audio_resume before feeding again.
void audio_pause(AudioOut& a);
void audio_resume(AudioOut& a);
// audio_resume after virtual time went on unheard (another speed, a jump): the sound goes on at
// virtual time `cycles` with the speaker as it stands then (`on`, channel 2's `divisor`).
void audio_resume_at(AudioOut& a, uint64_t cycles, bool on, uint16_t divisor);
// Lets what is queued play out (the speaker has been switched off by then) and closes the device.
void audio_close(AudioOut& a);

// Virtual time in cycles as a time in samples.
double sample_time(uint64_t cycles);

}  // namespace vormix::frontend
