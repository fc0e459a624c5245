// Videos of replays: the file FFmpeg's own tools read back has one frame per display period at
// 60 a second, shown 4:3, each frame the game's picture of that period exactly, and the sound of
// the speaker without a click; bad requests are refused before the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/png_writer.h"
#include "common/replay_run.h"
#include "headless/headless_host.h"
#include "headless/video_writer.h"
#include "sound_check/sound_check.h"

namespace {

namespace fs = std::filesystem;
using namespace vormix;
using namespace vormix::frontend;
using vormix::testing::contents;
using vormix::testing::run_program;

constexpr size_t FRAME_BYTES = 320 * 200 * 3;

// FFmpeg's own programs, found on the PATH; empty when missing.
std::string tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  // The bound includes dirs.size() so that an empty entry after a trailing colon is tried as well.
  // With "/a:/b" start goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
  for (size_t start = 0; start <= dirs.size();) {
    // With no colon left, find gives npos and min brings it back to the end of the string.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// What a run of FFmpeg's `name` with `args` printed; the test fails when it fails.
std::string ffmpeg_tool(const std::string& name, const std::vector<std::string>& args) {
  vormix::testing::Launch l;
  l.argv = {tool(name)};
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  const vormix::testing::Outcome o = vormix::testing::run_child(l, std::chrono::minutes(5));
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
  // void; the caller still gets the output.
  EXPECT_EQ(o.status, 0) << name << ": " << o.err;
  return o.out;
}

// The picture shown at each of `periods`, captured as the video takes it: when the clock passes
// the retrace that begins the period.
struct Sampler final : platform::Host {
  explicit Sampler(std::set<uint64_t> wanted) : periods(std::move(wanted)) {}
  // Called before the clock moves on, so the screen still holds what was drawn up to now. One
  // advance can pass several retraces, and each wanted one among them gets its own copy of that
  // same picture.
  void before_advance(platform::Machine& m, uint64_t target) override {
    m.speaker.changes.clear();
    // rbegin needs a set that is not empty; its value stops the work once the last wanted period
    // is taken.
    while (next <= *periods.rbegin() && platform::retrace_start(next) <= target) {
      if (periods.count(next) != 0) {
        std::vector<uint8_t> rgb(FRAME_BYTES);
        platform::ega_render_rgb(m.ega, rgb.data());
        pictures.push_back(std::move(rgb));
      }
      ++next;
    }
  }
  std::set<uint64_t> periods;
  uint64_t next = 1;
  std::vector<std::vector<uint8_t>> pictures;
};

// Pictures come back in ascending order of period, so the i-th picture belongs to the i-th element
// of the set. A run that ends early gives fewer, which is why callers check the size first.
std::vector<std::vector<uint8_t>> pictures_played(const std::string& replay, const std::set<uint64_t>& periods) {
  Options options;
  options.play = replay;
  ReplayRun run;
  Session s;
  std::string error;
  int status = 0;
  // The && keeps open_session from running after a failed replay_prepare.
  EXPECT_TRUE(replay_prepare(run, options, error) && open_session(s, options, error, status)) << error;
  Sampler sampler(periods);
  // The host must be in place before run_session, and the sampler behind it must live until that
  // returns.
  s.program->machine.host = replay_start(run, s, options, sampler, error);
  run_session(s, options);
  return sampler.pictures;
}

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!video_supported()) GTEST_SKIP() << "this build writes no video";
    if (tool("ffmpeg").empty() || tool("ffprobe").empty()) GTEST_SKIP() << "no ffmpeg and ffprobe to read the video back";
  }
  const vormix::testing::ScratchDir scratch{"video"};
  // Initialised from scratch, so it must stay declared after it.
  const fs::path dir = scratch.path;
};

TEST_F(Video, TheLevel13GameIsEveryDisplayPeriodsPictureAndItsSound) {
#if defined(VORMIX_SANITIZED)
  // Twenty minutes of play take four under the sanitizers; the writer's code runs under them in
  // the shorter cases below, this whole game in the optimised build's suite.
  GTEST_SKIP() << "the level-13 video is checked by the optimised build's tests";
#endif
  const std::string replay = std::string(VORMIX_TEST_DATA) + "/replays/level_13.vrp";
  const fs::path video = dir / "level_13.mkv";
  // In this process: a sanitizer build takes longer over the twenty minutes than a child may.
  Options options;
  options.headless = true;
  options.play = replay;
  options.video = video.string();
  options.screenshot = (dir / "end.png").string();
  ASSERT_EQ(run_headless(options), 0);
  const uint64_t periods = 72884;  // the replay's final retrace

  // Counting packets needs no decoding, which keeps this quick for 72884 of them. The test of the
  // short game counts decoded frames instead.
  const std::string probe = ffmpeg_tool("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v",
                                                   "-show_entries",
                                                   "stream=nb_read_packets,r_frame_rate,sample_aspect_ratio,"
                                                   "display_aspect_ratio,width,height:format=duration",
                                                   "-of", "default=noprint_wrappers=1", video.string()});
  // The newline pins the whole number; without it 728840 would match as well.
  EXPECT_NE(probe.find("nb_read_packets=" + std::to_string(periods) + "\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=60/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=320\nheight=200"), std::string::npos) << probe;
  // Pixels of 5:6 turn 320 by 200 into 4:3, since 320 * 5 to 200 * 6 is 1600 to 1200.
  EXPECT_NE(probe.find("sample_aspect_ratio=5:6\ndisplay_aspect_ratio=4:3"), std::string::npos) << probe;
  const size_t at = probe.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe;
  // The 9 skips the text "duration=" and stod stops at the end of the number. 72884 / 60 is about
  // 1214.73 seconds, and an error of one frame's length is allowed.
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), static_cast<double>(periods) / 60.0, 1.0 / 60.0) << probe;

  // Ten periods at random and the last one: decoded, each is the game's picture exactly.
  std::mt19937 rng(13);
  // The last period goes in first, and the loop runs by the set's size because a repeated draw
  // adds nothing. The constant seed picks the same periods on each run.
  std::set<uint64_t> sampled = {periods};
  while (sampled.size() < 11) sampled.insert(1 + rng() % periods);
  std::string select;
  // Periods count from 1 but the filter's n from 0, so period 72884 is frame 72883. The backslash
  // keeps the comma inside eq from being read as the end of the filter.
  for (uint64_t k : sampled) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k - 1) + ")";
  const fs::path frames = dir / "frames.rgb";
  const fs::path sound = dir / "sound.raw";
  // One decoding writes both outputs. With -vsync 0 the selected frames pass through as they are;
  // otherwise the gaps between them could be filled with repeats.
  ffmpeg_tool("ffmpeg", {"-v", "error", "-i", video.string(), "-map", "0:v", "-vf", "select=" + select, "-vsync", "0",
                         "-f", "rawvideo", "-pix_fmt", "rgb24", frames.string(), "-map", "0:a", "-f", "s16le", "-ac", "1",
                         "-ar", "48000", sound.string()});
  const std::string decoded = contents(frames);
  // Must be fatal: the memcmp below reads FRAME_BYTES out of decoded for each sampled period.
  ASSERT_EQ(decoded.size(), sampled.size() * FRAME_BYTES);
  const auto expected = pictures_played(replay, sampled);
  ASSERT_EQ(expected.size(), sampled.size());
  auto k = sampled.begin();
  for (size_t i = 0; i < expected.size(); ++i, ++k)
    EXPECT_EQ(std::memcmp(expected[i].data(), decoded.data() + i * FRAME_BYTES, FRAME_BYTES), 0) << "display period " << *k;
  // The last frame is what --screenshot wrote at the end.
  const auto* last = reinterpret_cast<const unsigned char*>(decoded.data() + (sampled.size() - 1) * FRAME_BYTES);
  // Written as a PNG again so that the two files can be compared byte for byte.
  ASSERT_TRUE(write_rgb_png((dir / "last.png").string(), last, 320, 200));
  EXPECT_EQ(contents(dir / "last.png"), contents(dir / "end.png"));

  // The sound: as long as the picture, every note clean and in tune.
  std::vector<float> samples;
  int rate = 0;
  std::string error;
  // The raw file has no header, so the rate has to be given: 48000, as asked of ffmpeg above.
  ASSERT_TRUE(sound_check::read_samples(sound.string(), 48000, samples, rate, error)) << error;
  // 48000 samples a second over 60 periods a second make 800 for each period.
  EXPECT_EQ(samples.size(), periods * 800);
  const sound_check::Report r = sound_check::check(samples, rate);
  SCOPED_TRACE(sound_check::to_json(r));
  // Makes sure there are notes to measure, so that the limits below are not met by a silent track.
  EXPECT_GT(r.starts, 100);
  EXPECT_LE(r.worst_jump, 0.25) << "a step to or from silence";
  EXPECT_GE(r.shortest_fade_ms, 1.0);
  EXPECT_GE(r.worst_change_ratio, 0.98) << "a short half-period at a change of pitch";
  EXPECT_LE(std::abs(r.worst_pitch_cents), 5.0);
  EXPECT_LE(r.worst_non_harmonic_db, -60.0);
}

TEST_F(Video, EachKindOfFileHoldsEveryPeriodLosslessly) {
  // Ten seconds of a game, recorded and played back.
  vormix::testing::write_file(dir / "VORMIX.EXE", fresh_program_file(10));
  const std::string replay = (dir / "short.vrp").string();
  const auto recorded = run_program({"--headless", "--seed", "5", "--start", "1", "--keys", "200:left,400:up",
                                     "--frames", "600", "--dir", dir.string(), "--record", replay},
                                    {{"HOME", dir.string()}});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const uint64_t periods = 600;
  const auto expected = pictures_played(replay, {periods / 2, periods});
  ASSERT_EQ(expected.size(), 2u);
  for (const char* kind : {"mkv", "webm", "mp4"}) {
    const fs::path video = dir / (std::string("demo.") + kind);
    const auto made = run_program({"--headless", "--play", replay, "--video", video.string()}, {{"HOME", dir.string()}});
    ASSERT_EQ(made.status, 0) << kind << ": " << made.err;
    EXPECT_EQ(made.err, "") << kind;  // no encoder chatter, no progress bar off a terminal
    const std::string count = ffmpeg_tool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v",
                                                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                                      video.string()});
    // csv=p=0 leaves out the section name, so the output is just the number and a newline.
    EXPECT_EQ(count, std::to_string(periods) + "\n") << kind;
    const fs::path frames = dir / "frames.rgb";
    // Periods 300 and 600 are frames 299 and 599 here. -y is needed because frames.rgb is still
    // there from the kind before.
    ffmpeg_tool("ffmpeg", {"-v", "error", "-y", "-i", video.string(), "-vf",
                           "select=eq(n\\," + std::to_string(periods / 2 - 1) + ")+eq(n\\," + std::to_string(periods - 1) + ")",
                           "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", frames.string()});
    const std::string decoded = contents(frames);
    ASSERT_EQ(decoded.size(), 2u * FRAME_BYTES) << kind;
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(std::memcmp(expected[i].data(), decoded.data() + i * FRAME_BYTES, FRAME_BYTES), 0) << kind << " frame " << i;
  }
}

TEST_F(Video, BadRequestsAreRefusedInOneLineBeforeTheRun) {
  const std::string replay = std::string(VORMIX_TEST_DATA) + "/replays/attract_demo.vrp";
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--play", replay, "--video", (dir / "x.avi").string()}, "names no video kind"},
      {{"--play", replay, "--video", (dir / "x.mkv").string()}, "add --headless"},
      {{"--headless", "--play", replay, "--video", ""}, "name is empty"},
      {{"--headless", "--play", replay, "--video", (dir / "no" / "such" / "x.mkv").string()}, "No such file"},
      // The outputs' door: never the replay, VORMIX.EXE or another output of the run.
      {{"--headless", "--play", (dir / "game.mkv").string(), "--video", (dir / "game.mkv").string()},
       "it is the replay being played"},
      {{"--headless", "--dir", (dir / "dos").string(), "--frames", "5", "--video", (dir / "dos" / "exe.mkv").string()},
       "it is VORMIX.EXE of the DOS directory"},
      {{"--headless", "--play", replay, "--screenshot", (dir / "x.mkv").string(), "--video", (dir / "x.mkv").string()},
       "--video " + (dir / "x.mkv").string() + ": the same file as --screenshot"},
      {{"--headless", "--play", replay, "--dump-state", (dir / "link.mkv").string(), "--video", (dir / "x.mkv").string()},
       "--video " + (dir / "x.mkv").string() + ": the same file as --dump-state"},
      {{"--headless", "--play", replay, "--video", (dir / "a-dir.mkv").string()}, "Is a directory"},
  };
  // The cases above hold only paths, so the files can be made here, before the first run. This
  // copy gives a replay a video's extension, so that its refusal comes from being the input and
  // not from its kind.
  fs::copy_file(replay, dir / "game.mkv");
  fs::create_directories(dir / "dos");
  vormix::testing::write_file(dir / "dos" / "VORMIX.EXE", fresh_program_file(10));
  // The link's own name says nothing of VORMIX.EXE, so this case is refused only if the link is
  // followed.
  fs::create_symlink("VORMIX.EXE", dir / "dos" / "exe.mkv");
  vormix::testing::write_file(dir / "x.mkv", "an old file");
  fs::create_symlink("x.mkv", dir / "link.mkv");
  fs::create_directories(dir / "a-dir.mkv");
  const std::string exe = contents(dir / "dos" / "VORMIX.EXE");
  for (const Case& c : cases) {
    const auto o = run_program(c.args, {{"HOME", dir.string()}});
    EXPECT_EQ(o.status, 2) << c.said << ": " << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.out, "") << c.said;  // refused before the game ran
  }
  // A refusal must leave the files it names as they were: the program, the replay and the old
  // x.mkv.
  EXPECT_EQ(contents(dir / "dos" / "VORMIX.EXE"), exe);
  EXPECT_EQ(contents(dir / "game.mkv"), contents(replay));
  EXPECT_EQ(contents(dir / "x.mkv"), "an old file");
}

TEST_F(Video, AVideoTakesItsNameOnlyWhenWholeAndARunKilledMeanwhileLeavesTheOldFile) {
  const std::string replay = std::string(VORMIX_TEST_DATA) + "/replays/level_13.vrp";
  const fs::path video = dir / "game.mkv";
  vormix::testing::write_file(video, "the old video");
  vormix::testing::Child c = vormix::testing::spawn_program({"--headless", "--play", replay, "--video", video.string()},
                                                            {{"HOME", dir.string()}});
  // Must be fatal: kill with a pid of 0 or -1 would signal a whole group or every process it may
  // reach.
  ASSERT_GT(c.pid, 0);
  // The replay holds twenty minutes of play, so the child is expected to be still at work after
  // 1.5 seconds; the checks that follow depend on that.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(contents(video), "the old video") << "the name is taken only at the end";
  ::kill(c.pid, SIGKILL);
  // The killed child is dealt with before the folder is listed.
  vormix::testing::finish_program(c);
  EXPECT_EQ(contents(video), "the old video");
  // Nothing else is left in the folder: the new file had no name yet.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // HOME is this folder too, so a file the program left there would also be listed.
  EXPECT_EQ(names, std::vector<std::string>{"game.mkv"});
}

}  // namespace
