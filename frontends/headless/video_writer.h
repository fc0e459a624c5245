// A run written as a video file: the picture of every display period at 60 frames a second in
// its 4:3 shape, and the speaker through the same synth the window plays. The file's name says
// the container and its codecs; the picture is lossless in all three, every frame the game's own
// 320 x 200 pixels, stored with pixels 5:6 wide so that players show them 4:3:
//   .mkv   H.264 in RGB (its lossless 4:4:4 profile) and FLAC: exact picture and sound;
//   .webm  VP9 (lossless, RGB) and Opus, for the web;
//   .mp4   H.264 as in .mkv, and AAC.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/named_file.h"
#include "platform/machine.h"

namespace vormix::frontend {

struct VideoWriter;
struct VideoWriterDeleter {
  void operator()(VideoWriter* v) const;
};
using VideoWriterPtr = std::unique_ptr<VideoWriter, VideoWriterDeleter>;

// Whether this build can write videos (FFmpeg's libraries were found when it was made).
bool video_supported();

struct VideoLook {
  bool speaker_sound = false;  // the sound through the PC speaker's filter (common/speaker_cone.h)
  bool input_display = false;  // the keys and stick the game receives over the picture (common/input_overlay.h)
};

// Starts the file, beside the output checked before the run: it takes the output's name when
// video_close ends it whole. Null with one line in `error`. `total_periods` (0: unknown) is for
// the progress bar, drawn on standard error when that is a terminal.
VideoWriterPtr video_open(const NamedOutput& out, uint64_t total_periods, const VideoLook& look, std::string& error);
// Before the machine's clock moves to `target`: a frame for every retrace up to `target` with
// the picture shown now, and the sound up to it with the speaker's changes still queued.
void video_advance(VideoWriter& v, const platform::Machine& m, uint64_t target);
// Ends the file; false with one line in `error` (a failed write, a full disk).
bool video_close(VideoWriter& v, std::string& error);

}  // namespace vormix::frontend
