// Video files through FFmpeg's libraries: one encoder for the picture, one for the sound, both on
// one thread, fed from the virtual clock (frame k is the picture shown at retrace k).
#include "headless/video_writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/input_overlay.h"
#include "common/speaker_cone.h"
#include "common/speaker_synth.h"
#include "platform/clock.h"
#include "platform/ega.h"

#if defined(VORMIX_HAVE_VIDEO)
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
}
#endif

namespace vormix::frontend {

#if !defined(VORMIX_HAVE_VIDEO)

// Complete, though empty, so that the deleter can delete it.
struct VideoWriter {};
void VideoWriterDeleter::operator()(VideoWriter* v) const { delete v; }
bool video_supported() { return false; }
VideoWriterPtr video_open(const NamedOutput&, uint64_t, const VideoLook&, std::string& error) {
  error = "this build writes no video (it was made without FFmpeg's libraries)";
  return nullptr;
}
void video_advance(VideoWriter&, const platform::Machine&, uint64_t) {}
bool video_close(VideoWriter&, std::string&) { return true; }

#else

namespace {

// FFmpeg's libraries are loaded when a video is first asked for, not with the program: they
// bring a hundred libraries of their own, whose loading would triple every run's start-up.
#define VORMIX_FFMPEG_FUNCTIONS(X) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) \
  X(avutil, av_frame_make_writable) \
  X(avutil, av_free) \
  X(avutil, av_malloc) \
  X(avutil, av_log_set_level) \
  X(avutil, av_opt_set) \
  X(avutil, av_opt_set_int) \
  X(avutil, av_strerror) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_receive_packet) \
  X(avcodec, avcodec_send_frame) \
  X(avformat, av_interleaved_write_frame) \
  X(avformat, av_write_trailer) \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_free_context) \
  X(avformat, avformat_new_stream) \
  X(avformat, avformat_write_header) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_context_free) \
  X(avformat, avio_flush)

// One pointer for each function in the list, under the function's own name and with its type taken
// from FFmpeg's header, so a call reads av().name(...). A new FFmpeg call has to be added to the
// list first.
struct Ffmpeg {
#define VORMIX_POINTER(lib, name) decltype(&::name) name = nullptr;
  VORMIX_FFMPEG_FUNCTIONS(VORMIX_POINTER)
#undef VORMIX_POINTER
  bool loaded = false;
  std::string error;  // why it could not be loaded
};

// Stops at the first library or function that is not found and returns with `loaded` false and
// `error` set. The handles stay open, so the pointers hold for the rest of the process.
Ffmpeg load_ffmpeg() {
  Ffmpeg f;
  // The major numbers are those of the headers compiled against: this code reads and writes
  // FFmpeg's structs directly, so their layout has to match the library loaded.
  const char* names[] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                         "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                         "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
  void* avutil = nullptr;
  void* avcodec = nullptr;
  void* avformat = nullptr;
  void** handles[] = {&avutil, &avcodec, &avformat};
  for (size_t i = 0; i < std::size(names); ++i) {
    *handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (*handles[i] == nullptr) {
      f.error = std::string("cannot load FFmpeg's ") + names[i] + " (install libavformat" +
                AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR) + " to write videos)";
      return f;
    }
  }
// `lib` from the list becomes the name of a local handle here, so the three variables above must
// be called as the list calls them.
#define VORMIX_LOOK_UP(lib, name)                                  \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (f.name == nullptr) {                                          \
    f.error = std::string("FFmpeg's library has no ") + #name;      \
    return f;                                                       \
  }
  VORMIX_FFMPEG_FUNCTIONS(VORMIX_LOOK_UP)
#undef VORMIX_LOOK_UP
  f.loaded = true;
  return f;
}

// Loads on the first call and keeps the outcome, a failure included, so a second call does not try
// again. The pointers may be used just when `loaded` is true, which video_open checks before all
// else.
const Ffmpeg& av() {
  static const Ffmpeg f = load_ffmpeg();
  return f;
}

// Lowers the capitals of `s` alone, so `tail` must be given in lower case: ".MP4" matches ".mp4".
bool ends_with(const std::string& s, const char* tail) {
  const std::string t = tail;
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = s[s.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

constexpr int WIDTH = platform::SCREEN_WIDTH;
constexpr int HEIGHT = platform::SCREEN_HEIGHT;
// 320 x 200 shown 4:3: each pixel 5/6 as wide as it is high.
constexpr AVRational PIXEL_ASPECT = {5, 6};
constexpr int FRAMES_PER_SECOND = static_cast<int>(platform::RETRACES_PER_SECOND);

struct Codecs {
  const char* video;  // encoder names
  const char* audio;
};

// Any other ending gets the last pair; whether the name suits a video at all is found out in
// video_open, when FFmpeg picks the container.
Codecs codecs_for(const std::string& path) {
  if (ends_with(path, ".webm")) return {"libvpx-vp9", "libopus"};
  if (ends_with(path, ".mp4")) return {"libx264rgb", "aac"};
  return {"libx264rgb", "flac"};
}

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av().av_strerror(code, text, sizeof text);
  return text;
}

// `context` and `frame` are freed by the VideoWriter, while `stream` belongs to the format
// context. `next_pts` counts frames for the picture and samples for the sound.
struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  int64_t next_pts = 0;
};

}  // namespace

struct VideoWriter {
  std::string path;
  // Borrowed from the caller of video_open, and used again in video_close, so it must live until
  // then.
  const NamedOutput* out = nullptr;  // the output checked before the run
  GrowingOutput file;  // the new file the video goes into, which then takes its name
  AVFormatContext* format = nullptr;
  Encoder video;
  Encoder audio;
  AVPacket* packet = nullptr;
  bool header_written = false;
  std::string error;  // the first failure while writing

  // Less one, this is the number of frames made so far; video_close and the progress bar count on
  // that.
  uint64_t next_retrace = 1;  // the first retrace without a frame yet
  std::vector<uint32_t> picture = std::vector<uint32_t>(static_cast<size_t>(WIDTH * HEIGHT));
  bool input_display = false;
  InputTracker input;
  std::vector<uint32_t> overlay;

  SpeakerSynth synth;
  std::optional<SpeakerCone> cone;  // --sound speaker
  std::vector<float> samples;  // rendered, not yet encoded
  int audio_frame_size = 0;
  bool small_last_frame = false;  // the encoder takes a last frame shorter than the others

  uint64_t total_periods = 0;
  bool progress = false;
  int shown_percent = -1;

  // Also cleans up after an opening that failed halfway, so each pointer may still be null here.
  // The I/O context goes before the format context, which does not free one supplied from outside.
  ~VideoWriter() {
    for (Encoder* e : {&video, &audio}) {
      av().av_frame_free(&e->frame);
      av().avcodec_free_context(&e->context);
    }
    av().av_packet_free(&packet);
    if (format != nullptr) {
      close_io();
      av().avformat_free_context(format);
    }
  }
  void close_io() {
    if (format->pb == nullptr) return;
    // FFmpeg may have replaced the buffer given to it in open_io, so the one to free is the one
    // the context holds now. Freeing the context nulls `pb`, which lets the destructor call this
    // again after video_close.
    av().av_free(format->pb->buffer);
    av().avio_context_free(&format->pb);
  }
};

void VideoWriterDeleter::operator()(VideoWriter* v) const { delete v; }

bool video_supported() { return true; }

namespace {

// Keeps the first failure, since later ones tend to follow from it, and returns false so that
// callers can return the call itself. A `code` below 0 adds FFmpeg's own words; 0 adds nothing.
bool fail(VideoWriter& v, const std::string& what, int code) {
  if (v.error.empty()) v.error = v.path + ": " + what + (code < 0 ? ": " + av_message(code) : "");
  return false;
}

// A failure whose line names the file already.
bool told(VideoWriter& v, const std::string& line) {
  if (v.error.empty()) v.error = line;
  return false;
}

// Everything the encoder has ready, into the file.
bool drain(VideoWriter& v, Encoder& e) {
  while (true) {
    const int got = av().avcodec_receive_packet(e.context, v.packet);
    // EAGAIN means the encoder wants another frame first, EOF that it has been flushed and is
    // empty; neither is a failure.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return fail(v, "cannot encode", got);
    // The muxer may have chosen another time base for the stream when the header was written. From
    // 1/50 s to 1/1000 s, for example, a time of 5 becomes 100.
    av().av_packet_rescale_ts(v.packet, e.context->time_base, e.stream->time_base);
    v.packet->stream_index = e.stream->index;
    // This takes over the packet's data and leaves the packet blank, so a single packet serves the
    // whole loop.
    const int wrote = av().av_interleaved_write_frame(v.format, v.packet);
    if (wrote < 0) return fail(v, "cannot write", wrote);
  }
}

// A null `frame` tells the encoder that no more will come, and the drain then fetches what it held
// back. Draining after each frame keeps the encoder's output from filling up and blocking the next
// send.
bool send(VideoWriter& v, Encoder& e, AVFrame* frame) {
  const int sent = av().avcodec_send_frame(e.context, frame);
  if (sent < 0) return fail(v, "cannot encode", sent);
  return drain(v, e);
}

// Prefers BGR0, which takes the rendered pixels as they are, then planar GBR. encode_picture can
// fill these two layouts and no others, so a format added here needs a branch there.
AVPixelFormat picture_format(const AVCodec* codec) {
  bool planar = false;
  for (const AVPixelFormat* f = codec->pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_BGR0) return AV_PIX_FMT_BGR0;
    if (*f == AV_PIX_FMT_GBRP) planar = true;
  }
  return planar ? AV_PIX_FMT_GBRP : AV_PIX_FMT_NONE;
}

// 16-bit samples win at once; otherwise the last usable format in the encoder's list is taken.
// Planar float is as good as packed float here, because with one channel the two lie alike in
// memory.
AVSampleFormat sample_format(const AVCodec* codec) {
  AVSampleFormat best = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16) return *f;
    if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_S32) best = *f;
  }
  return best;
}

// Creates the stream, sets up and opens its encoder, and allocates the one frame that is reused
// throughout. The settings must precede avcodec_open2, while the stream's parameters and the audio
// frame size can be read just after it. On failure, what was made so far is left to the writer's
// destructor.
bool open_stream(VideoWriter& v, Encoder& e, const char* name, bool picture) {
  const AVCodec* codec = av().avcodec_find_encoder_by_name(name);
  if (codec == nullptr) return fail(v, std::string("this FFmpeg has no encoder ") + name, 0);
  e.stream = av().avformat_new_stream(v.format, nullptr);
  e.context = av().avcodec_alloc_context3(codec);
  if (e.stream == nullptr || e.context == nullptr) return fail(v, "out of memory", 0);
  AVCodecContext* c = e.context;
  c->thread_count = 1;
  if (picture) {
    c->width = WIDTH;
    c->height = HEIGHT;
    c->pix_fmt = picture_format(codec);
    if (c->pix_fmt == AV_PIX_FMT_NONE) return fail(v, std::string(name) + " takes no RGB picture", 0);
    c->time_base = {1, FRAMES_PER_SECOND};
    c->framerate = {FRAMES_PER_SECOND, 1};
    c->sample_aspect_ratio = PIXEL_ASPECT;
    e.stream->sample_aspect_ratio = PIXEL_ASPECT;
    // A key frame at least every ten seconds, which bounds how far a player must decode after a
    // seek.
    c->gop_size = FRAMES_PER_SECOND * 10;
    // Lossless wherever the codec can be: the frames are the game's pixels.
    av().av_opt_set_int(c->priv_data, "lossless", 1, 0);
    // These options belong to different encoders. Setting one that an encoder lacks gives an
    // error, which is ignored, so one list serves both VP9 and x264.
    av().av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av().av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
    av().av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av().av_opt_set_int(c->priv_data, "qp", 0, 0);
  } else {
    c->sample_rate = SYNTH_RATE;
    av().av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = sample_format(codec);
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE) return fail(v, std::string(name) + " takes no samples we make", 0);
    c->time_base = {1, SYNTH_RATE};
    // A target for the lossy encoders; FLAC is lossless and has no rate to aim for.
    c->bit_rate = 128000;
  }
  // Some containers keep the codec's headers once at the front instead of in the stream, and the
  // encoder has to know before it is opened.
  if (v.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = av().avcodec_open2(c, codec, nullptr);
  if (opened < 0) return fail(v, std::string("cannot open the encoder ") + name, opened);
  if (av().avcodec_parameters_from_context(e.stream->codecpar, c) < 0) return fail(v, "out of memory", 0);
  e.stream->time_base = c->time_base;
  e.frame = av().av_frame_alloc();
  if (e.frame == nullptr) return fail(v, "out of memory", 0);
  if (picture) {
    e.frame->format = c->pix_fmt;
    e.frame->width = WIDTH;
    e.frame->height = HEIGHT;
  } else {
    // A `frame_size` of 0 after opening also means that any number of samples will do; 4096 is
    // then the size used.
    const bool any_size = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || c->frame_size == 0;
    v.audio_frame_size = any_size ? 4096 : c->frame_size;
    v.small_last_frame = any_size || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    e.frame->format = c->sample_fmt;
    e.frame->nb_samples = v.audio_frame_size;
    e.frame->sample_rate = SYNTH_RATE;
    av().av_channel_layout_copy(&e.frame->ch_layout, &c->ch_layout);
  }
  // Sizes the buffers from the format and dimensions set just above, so those have to come first.
  const int buffer = av().av_frame_get_buffer(e.frame, 0);
  if (buffer < 0) return fail(v, "out of memory", buffer);
  return true;
}

// The muxer writes into the new file through these (FFmpeg's own file protocol would open it by
// a name, which it has none of yet).
template <typename Byte>
int write_bytes(void* opaque, Byte* bytes, int size) {
  const int fd = static_cast<VideoWriter*>(opaque)->file.fd;
  for (int done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an I/O error; otherwise the loop could go round for ever.
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += static_cast<int>(n);
  }
  return size;
}

int64_t seek_to(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<VideoWriter*>(opaque)->file.fd;
  // With AVSEEK_SIZE FFmpeg asks for the file's length, and the position must not move.
  if ((whence & AVSEEK_SIZE) != 0) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is FFmpeg's own flag, mixed into `whence`; lseek would reject it.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

constexpr int IO_BUFFER = 1 << 16;

bool open_io(VideoWriter& v) {
  auto* buffer = static_cast<unsigned char*>(av().av_malloc(IO_BUFFER));
  if (buffer == nullptr) return fail(v, "out of memory", 0);
  // `&v` comes back as `opaque` in both callbacks, so the writer must not move while the context
  // exists. The parameter type expected here settles whether write_bytes takes const bytes.
  v.format->pb = av().avio_alloc_context(buffer, IO_BUFFER, 1, &v, nullptr, write_bytes, seek_to);
  if (v.format->pb == nullptr) {
    av().av_free(buffer);
    return fail(v, "out of memory", 0);
  }
  // Tells FFmpeg that `pb` is the caller's, to be closed by close_io.
  v.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

// The shown page, 0xRRGGBB per pixel, into the frame: BGR0 as it lies in memory, or G, B and R planes.
bool encode_picture(VideoWriter& v, const platform::Machine& m) {
  Encoder& e = v.video;
  // The encoder may still hold the buffers of the last picture; if so, the frame gets new ones
  // here instead of overwriting them.
  if (av().av_frame_make_writable(e.frame) < 0) return fail(v, "out of memory", 0);
  platform::ega_render_xrgb(m.ega, v.picture.data());
  if (v.input_display) {
    v.overlay.assign(static_cast<size_t>(WIDTH * HEIGHT), 0);
    draw_input_overlay(input_look(v.input, m), v.overlay);
    overlay_onto(v.overlay, v.picture.data());
  }
  for (int y = 0; y < HEIGHT; ++y) {
    const uint32_t* row = v.picture.data() + static_cast<size_t>(y * WIDTH);
    // Rows are addressed through `linesize`, since FFmpeg may pad them beyond the picture's width.
    if (e.context->pix_fmt == AV_PIX_FMT_BGR0) {
      auto* out = reinterpret_cast<uint32_t*>(e.frame->data[0] + y * e.frame->linesize[0]);
      for (int x = 0; x < WIDTH; ++x) out[x] = row[x];
    } else {
      // Planes 0, 1 and 2 are green, blue and red: 0x123456 gives 0x34, 0x56 and 0x12.
      uint8_t* g = e.frame->data[0] + y * e.frame->linesize[0];
      uint8_t* b = e.frame->data[1] + y * e.frame->linesize[1];
      uint8_t* r = e.frame->data[2] + y * e.frame->linesize[2];
      for (int x = 0; x < WIDTH; ++x) {
        g[x] = static_cast<uint8_t>(row[x] >> 8);
        b[x] = static_cast<uint8_t>(row[x]);
        r[x] = static_cast<uint8_t>(row[x] >> 16);
      }
    }
  }
  e.frame->pts = e.next_pts++;
  return send(v, e, e.frame);
}

// One frame of sound from the front of `samples`; a last one shorter than a frame is padded with
// silence where the encoder needs whole frames.
bool encode_sound(VideoWriter& v, size_t count) {
  Encoder& e = v.audio;
  if (av().av_frame_make_writable(e.frame) < 0) return fail(v, "out of memory", 0);
  const size_t whole = static_cast<size_t>(v.audio_frame_size);
  // With frames of 1024 and 300 samples left, an encoder that takes a short last frame gets 300;
  // another gets 1024, of which 724 are silence.
  const size_t n = count < whole && v.small_last_frame ? count : whole;
  e.frame->nb_samples = static_cast<int>(n);
  for (size_t i = 0; i < n; ++i) {
    const float s = i < count ? v.samples[i] : 0.0f;
    // Clipped before the conversions below, because casting a float beyond the integer's range is
    // undefined.
    const float clipped = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    switch (e.context->sample_fmt) {
      case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(e.frame->data[0])[i] = static_cast<int16_t>(clipped * 32767.0f); break;
      case AV_SAMPLE_FMT_S32:
        // Worked out in double: a float cannot hold 2147483647 and would round it up to
        // 2147483648, one too many for an int32_t.
        reinterpret_cast<int32_t*>(e.frame->data[0])[i] = static_cast<int32_t>(static_cast<double>(clipped) * 2147483647.0);
        break;
      default: reinterpret_cast<float*>(e.frame->data[0])[i] = clipped; break;
    }
  }
  e.frame->pts = e.next_pts;
  e.next_pts += static_cast<int64_t>(n);
  // Takes away no more than the real samples, as the padding was never in `samples`, although
  // `next_pts` counts it.
  v.samples.erase(v.samples.begin(), v.samples.begin() + static_cast<std::ptrdiff_t>(count < whole ? count : whole));
  return send(v, e, e.frame);
}

// Turns machine cycles into a position in samples, fractions kept, so a speaker change can fall
// between two samples.
double sample_time(uint64_t cycles) {
  return static_cast<double>(cycles) * SYNTH_RATE / static_cast<double>(platform::PIT_HZ);
}

// Renders up to `until`, in samples, in blocks of at most 1024, then encodes as many whole frames
// as have gathered. The rest, shorter than a frame, waits in `samples` for the next call or for
// video_close.
void render_sound(VideoWriter& v, double until) {
  float block[1024];
  size_t got;
  while ((got = synth_render(v.synth, until, block, std::size(block))) > 0) {
    if (v.cone) cone_process(*v.cone, block, got);
    v.samples.insert(v.samples.end(), block, block + got);
  }
  while (v.samples.size() >= static_cast<size_t>(v.audio_frame_size) && v.error.empty())
    encode_sound(v, static_cast<size_t>(v.audio_frame_size));
}

void show_progress(VideoWriter& v, bool last) {
  if (!v.progress || v.total_periods == 0) return;
  const uint64_t done = v.next_retrace - 1;
  const int percent = static_cast<int>(done >= v.total_periods ? 100 : done * 100 / v.total_periods);
  // Redrawn just when the whole percentage changes, or at the end. With 1 of 3 periods done it is
  // 33, and 33 * 40 / 100 fills 13 of the 40 places.
  if (percent == v.shown_percent && !last) return;
  v.shown_percent = percent;
  char bar[41];
  for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
  bar[40] = 0;
  std::fprintf(stderr, "\rvormix: video [%s] %3d%% (display period %llu of %llu)%s", bar, percent,
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(v.total_periods), last ? "\n" : "");
  std::fflush(stderr);
}

}  // namespace

VideoWriterPtr video_open(const NamedOutput& out, uint64_t total_periods, const VideoLook& look, std::string& error) {
  const std::string& path = out.path;
  // Must come before the writer is made, since its destructor already calls through the loaded
  // pointers.
  if (!av().loaded) {
    error = path + ": " + av().error;
    return nullptr;
  }
  VideoWriterPtr v(new VideoWriter);
  if (look.speaker_sound) v->cone = speaker_cone(SYNTH_RATE);
  v->input_display = look.input_display;
  v->path = path;
  v->out = &out;
  v->total_periods = total_periods;
  v->progress = isatty(STDERR_FILENO) == 1;
  av().av_log_set_level(AV_LOG_ERROR);  // the encoders' own reports are not the player's business
  const Codecs codecs = codecs_for(path);
  const int made = av().avformat_alloc_output_context2(&v->format, nullptr, nullptr, path.c_str());
  bool ok = made >= 0 && v->format != nullptr ? true : fail(*v, "not a video file name (.mkv, .webm, .mp4)", made);
  ok = ok && open_stream(*v, v->video, codecs.video, true) && open_stream(*v, v->audio, codecs.audio, false);
  if (ok) {
    v->packet = av().av_packet_alloc();
    std::string why;
    // Begun after both encoders have opened, so a missing encoder fails before the output is
    // started.
    ok = begin_output(out, v->file, why) ? open_io(*v) : told(*v, why);
  }
  if (ok) {
    const int header = av().avformat_write_header(v->format, nullptr);
    ok = header >= 0 ? true : fail(*v, "cannot write", header);
    // video_close writes a trailer just when this is set, since a trailer needs a header before
    // it.
    v->header_written = ok;
  }
  if (!ok) {
    error = v->error;
    return nullptr;
  }
  return v;
}

// Called before the machine moves on to `target`, so the screen it shows now stands for every
// frame that starts up to then. After a first failure it does nothing, and video_close reports the
// error.
void video_advance(VideoWriter& v, const platform::Machine& m, uint64_t target) {
  if (!v.error.empty()) return;
  for (const platform::SpeakerChange& c : m.speaker.changes) {
    // The sound up to the change is rendered with the old setting, so this must come before
    // synth_change.
    render_sound(v, sample_time(c.cycles));
    synth_change(v.synth, sample_time(c.cycles), c.on, c.divisor);
  }
  // A long advance repeats the picture: with 5 next and `target` at the start of retrace 7, frames
  // 5, 6 and 7 are made alike and 8 is next.
  while (platform::retrace_start(v.next_retrace) <= target && v.error.empty()) {
    encode_picture(v, m);
    ++v.next_retrace;
  }
  render_sound(v, sample_time(target));
  show_progress(v, false);
}

bool video_close(VideoWriter& v, std::string& error) {
  // The sound to the end of the last frame, then whatever the encoders still hold.
  const uint64_t frames = v.next_retrace - 1;
  // Goes BLEP_HALF samples beyond the last frame's end; the surplus is cut off below.
  render_sound(v, static_cast<double>(frames) * SYNTH_RATE / FRAMES_PER_SECOND + BLEP_HALF);
  // As long as the picture: the samples past its end go.
  const auto wanted = static_cast<size_t>(frames * SYNTH_RATE / FRAMES_PER_SECOND);
  const auto encoded = static_cast<size_t>(v.audio.next_pts);
  // With 10000 wanted, 8192 encoded and 2000 waiting, 1808 are kept. If whole frames have already
  // passed the end, the test gives 0 where the unsigned subtraction would wrap round.
  v.samples.resize(wanted > encoded ? std::min(v.samples.size(), wanted - encoded) : 0);
  while (!v.samples.empty() && v.error.empty())
    encode_sound(v, std::min(v.samples.size(), static_cast<size_t>(v.audio_frame_size)));
  // Both encoders are flushed before the trailer, because no packet can be written after it.
  if (v.error.empty()) send(v, v.video, nullptr);
  if (v.error.empty()) send(v, v.audio, nullptr);
  if (v.error.empty() && v.header_written) {
    const int trailer = av().av_write_trailer(v.format);
    if (trailer < 0) fail(v, "cannot write", trailer);
  }
  if (v.format->pb != nullptr) {
    // Pushes FFmpeg's buffered bytes into the file before finish_output sees it. A write that
    // failed earlier also shows in `pb->error`, so it is checked even when the flush itself has no
    // result to give.
    av().avio_flush(v.format->pb);
    if (v.format->pb->error < 0) fail(v, "cannot write", v.format->pb->error);
    v.close_io();
  }
  std::string why;
  if (v.error.empty() && !finish_output(*v.out, v.file, why)) told(v, why);
  // Also reached when finish_output has just failed, because told() records that as the error.
  if (!v.error.empty()) abandon_output(v.file);
  show_progress(v, true);
  error = v.error;
  return error.empty();
}

#endif

}  // namespace vormix::frontend
