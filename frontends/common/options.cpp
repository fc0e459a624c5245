/*
 * Turns the command line into Options, or into a message with the outcome that goes with it. CLI11
 * does the first pass: it writes some values straight into `options` and others into locals, and
 * refuses those outside their range or list. The checks after it look for swallowed and empty
 * values, then the locals are converted, and last come the options that exclude or need each
 * other. The first check that fails decides the message. By then `options` may be partly filled,
 * so it is meant for use only when the outcome is `run`.
 */
#include "common/options.h"

#include <CLI/CLI.hpp>

#include "common/help_format.h"
#include "common/windows_names.h"
#include "version.h"

namespace vormix::frontend {
namespace {

#if defined(_WIN32)
constexpr const char* CONFIG_HELP = "read the settings from FILE instead of the settings file "
                                    "(%APPDATA%\\vormix-man\\vormix.conf), and write changes back to it";
#else
constexpr const char* CONFIG_HELP = "read the settings from FILE instead of the settings file "
                                    "(~/.config/vormix-man/vormix.conf), and write changes back to it";
#endif

// What --version says after the version: who holds the copyright and under which licence.
constexpr const char* VERSION_TEXT =
    "vormix " VORMIX_VERSION "\n"
    "Copyright (c) 2026 the VORMIX MAN developers\n"
    "Licensed under the MIT licence: free to use, copy, change and share; no warranty.\n";

// A check that --help does not describe: the option's own words say what it takes.
CLI::Validator unlisted(CLI::Validator check) {
  // Only the text goes; the range or list is still enforced.
  check.description("");
  return check;
}

// The video files a headless run writes, by their names' endings (headless/video_writer.h).
bool video_name_known(const std::string& path) {
  // Only what follows the last dot counts, in either case: "run.final.MKV" gives ".mkv". "a.b/run"
  // gives ".b/run", which matches none.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string kind = path.substr(dot);
  // Done by hand for A to Z, so the locale has no say in it.
  for (char& c : kind) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return kind == ".mkv" || kind == ".webm" || kind == ".mp4";
}

}  // namespace

ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& message) {
  CLI::App app{"VORMIX MAN: the maze chase, for one or two players.", "vormix"};
  app.formatter(std::make_shared<HelpFormat>());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", VERSION_TEXT, "print the version and the licence, and exit");
  app.allow_extras(false);
  // Options are still recognised after the first DOS argument.
  app.positionals_at_end(false);

  std::string dir;
  std::string keys;
  // The checks below let nothing under 0 through, so -1 after parsing means that the option was
  // not given. The same goes for `frames`.
  int seed = -1;
  long long frames = -1;
  app.add_option("--dir", dir,
                 "the DOS directory, where VORMIX.EXE is looked for (must exist); without it the user data "
                 "directory, created on first run with a fresh VORMIX.EXE")
      ->type_name("DIR");
  app.add_flag("--headless", options.headless, "no window and no sound; virtual time runs as fast as it can");
  // The range is that of uint16_t, which the value is cast to after parsing.
  app.add_option("--seed", seed, "random seed N (0..65535) instead of the clock's low 16 bits")
      ->type_name("N")
      ->check(unlisted(CLI::Range(0, 65535)));
  app.add_option("--keys", keys,
                 "scripted key presses: comma-separated RETRACE:KEY items (display periods since start-up; "
                 "KEY: up down left right kp8 kp2 kp4 kp6 enter esc space backspace tab pgup pgdn home end "
                 "ins del f1..f10, or one printable character)")
      ->type_name("LIST");
  app.add_option("--frames", frames, "end after N display periods, as a closed window would")
      ->type_name("N")
      ->check(unlisted(CLI::Range(0LL, 1'000'000'000'000LL)));
  app.add_option("--screenshot", options.screenshot, "write the picture on display at the end as a 320x200 PNG")
      ->type_name("FILE");
  app.add_option("--dump-state", options.dump_state, "write the program's state at the end as JSON")
      ->type_name("FILE");
  app.add_option("--start", options.start, "skip the first title: start a demonstration (0), one-player (1) or "
                                           "two-player (2) game at once")
      ->type_name("0|1|2")
      ->check(unlisted(CLI::Range(0, 2)));
  bool practice = false;
  // Kept apart from `options` until --practice is known to be given. --level and --lives write
  // into it, and its own defaults stand for whichever is missing.
  PracticeStart practice_start;
  app.add_flag("--practice", practice, "a practice run: a one-player game at once, at the level and with the men "
                                       "--level and --lives give; its scores are never kept as the best");
  app.add_option("--level", practice_start.level, "with --practice: the level its games start at, 1..255 (default 1)")
      ->type_name("N")
      ->check(unlisted(CLI::Range(PRACTICE_LEVEL_MIN, PRACTICE_LEVEL_MAX)));
  app.add_option("--lives", practice_start.lives, "with --practice: the men its games start with, 1..7 (default 3)")
      ->type_name("N")
      ->check(unlisted(CLI::Range(PRACTICE_LIVES_MIN, PRACTICE_LIVES_MAX)));
  app.add_option("--record", options.record, "write a replay of the run: the seed, the DOS command line, every "
                                             "input with its display period, the final state")
      ->type_name("FILE");
  app.add_option("--play", options.play, "play a replay back, with its own seed, input, end and DOS command line "
                                         "on a DOS drive in memory; exit status 3 when the run ends in "
                                         "another state than the recording, 4 when it is stopped before its end")
      ->type_name("FILE");
  app.add_flag("--stats", options.stats, "at the end print display periods per second on stderr (in the window "
                                         "also the sound's delay from a speaker change to the device)");
  app.add_option("--video", options.video, "headless: write the run as a video at 60 frames a second with its sound: "
                                           "FILE.mkv (H.264, FLAC), .webm (VP9, Opus) or .mp4 (H.264, AAC), the picture lossless")
      ->type_name("FILE");
  // The starting value is the default. The check admits just these two words, so one comparison
  // after parsing settles which it is; `aspect` and `picture` work alike.
  std::string sound = "clean";
  app.add_option("--sound", sound, "clean: the square wave as the speaker was driven; speaker: as a PC's own small "
                                   "speaker in its case sounded it")
      ->type_name("clean|speaker")
      ->check(unlisted(CLI::IsMember({"clean", "speaker"})));
  app.add_flag("--input-display", options.input_display,
               "show the keys and stick the game receives over the picture: in the window (F2 toggles it) and "
               "in the --video");
  std::string aspect = "4:3";
  std::string picture = "sharp";
  // The flag says the opposite of the field it sets, so it goes through a local and is turned
  // round after parsing.
  bool keep_running = false;
  app.add_option("--scale", options.scale, "window: N times the picture's size (default, and when N does not fit: "
                                           "as large as fits the screen)")
      ->type_name("N")
      ->check(unlisted(CLI::Range(1, 16)));
  app.add_flag("--fullscreen", options.fullscreen, "window: start in desktop fullscreen (Alt+Enter or F11 toggle it)");
  app.add_flag("--integer-scale", options.integer_scale,
               "window: every picture line the same whole number of screen lines (4:3: the picture 4:3 of that "
               "height, its columns drawn sharp; square: the columns whole too)");
  app.add_option("--aspect", aspect, "window: 4:3 shows 320x200 stretched to a 4:3 screen as a monitor did; square "
                                     "keeps the pixels square")
      ->type_name("4:3|square")
      ->check(unlisted(CLI::IsMember({"4:3", "square"})));
  app.add_option("--picture", picture, "window: sharp pixels, or scanlines: the dark gaps between the 200 lines "
                                       "that a monitor of the day showed (F3 toggles it)")
      ->type_name("sharp|scanlines")
      ->check(unlisted(CLI::IsMember({"sharp", "scanlines"})));
  app.add_option("--volume", options.volume, "window: sound volume in percent (default 100)")
      ->type_name("0..100")
      ->check(unlisted(CLI::Range(0, 100)));
  app.add_flag("--mute", options.mute, "window: no sound");
  app.add_flag("--no-pause-on-focus-loss", keep_running, "window: keep running when the window loses the focus");
  app.add_option("--run-ahead", options.run_ahead,
                 "window: put up the picture of N display periods later, the game run on with the input held "
                 "and put back: a key shows a period sooner, the game unchanged (default 0)")
      ->type_name("0..2")
      ->check(unlisted(CLI::Range(0, 2)));
  app.add_option("--config", options.config, CONFIG_HELP)
      ->type_name("FILE");
  app.add_flag("--print-config", options.print_config,
               "print the settings in force (command line, settings file, defaults) in the file's format and exit");
  app.add_option("--submit", options.submit, "send a recorded game (a replay) to the board named by --board, and exit")
      ->type_name("FILE");
  app.add_option("--board", options.board, "the board server for --submit, such as http://127.0.0.1:8790")
      ->type_name("URL");
  // capture_default_str puts the value `options.name` holds at this point into the help text.
  app.add_option("--name", options.name, "the name a game sent with --submit is shown under (1-16 characters)")
      ->type_name("NAME")
      ->capture_default_str();
  app.add_flag("--list-keys", options.list_keys, "print the key names the settings file takes, and exit");
  // A positional, without dashes; the --play check below looks it up by the name "args".
  app.add_option("args", options.dos_args, "the DOS command line; only the first counts (\"jon\", \"joff\")")
      ->type_name("ARG ...");

  // CLI11 reports --help and --version by throwing. Both types derive from ParseError, so they
  // must be caught before it, or asking for help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return ParseOutcome::done;
  } catch (const CLI::CallForVersion&) {
    message = VERSION_TEXT;
    return ParseOutcome::done;
  } catch (const CLI::ParseError& e) {
    message = e.what();
    return ParseOutcome::usage_error;
  }
  // An option given without its value takes the next word, even another option: refuse that.
  for (const char* name : {"--dir", "--seed", "--keys", "--frames", "--screenshot", "--dump-state", "--start",
                           "--level", "--lives", "--record", "--play", "--video", "--scale", "--aspect", "--picture",
                           "--volume", "--run-ahead", "--config", "--submit", "--board", "--name"})
    for (const std::string& value : app.get_option(name)->results())
      if (value.rfind("--", 0) == 0) {
        // "--record --mute" stores "--mute" as the file name and is answered with "--record: FILE
        // missing before --mute". Only the start of the value is looked at, so a file really
        // called "--x" can be given as "./--x".
        message = std::string(name) + ": " + app.get_option(name)->get_type_name() + " missing before " + value;
        return ParseOutcome::usage_error;
      }
  // Notes which options were typed. The fields alone cannot tell: "--volume 100" leaves the same
  // value as no --volume at all.
  for (const CLI::Option* option : app.get_options())
    if (option->count() > 0) options.given.push_back(option->get_name());
  // An empty file or directory name would silently mean none, or the current directory.
  for (const char* name : {"--dir", "--screenshot", "--dump-state", "--record", "--play", "--video", "--config",
                           "--submit"})
    for (const std::string& value : app.get_option(name)->results())
      if (value.empty()) {
        // The checks further down read an empty string as "not given", so an empty --play or
        // --video would otherwise slip past them.
        message = std::string(name) + ": the " + app.get_option(name)->get_type_name() + " name is empty";
        return ParseOutcome::usage_error;
      }
#ifdef _WIN32
  // Windows would take such a name for another, or for a device.
  for (const char* name : {"--screenshot", "--dump-state", "--record", "--play", "--config"})
    for (const std::string& value : app.get_option(name)->results())
      if (std::string why; windows_refuses_name(value, why)) {
        message = std::string(name) + " " + value + ": " + why;
        return ParseOutcome::usage_error;
      }
#endif
  // Assigned only when given, so that `options.dir` otherwise keeps the value it came with.
  if (!app.get_option("--dir")->empty()) options.dir = dir;
  options.square_pixels = aspect == "square";
  options.scanlines = picture == "scanlines";
  options.speaker_sound = sound == "speaker";
  options.pause_on_focus_loss = !keep_running;
  // The cast loses nothing: the parser let through at most 65535.
  if (seed >= 0) options.seed = static_cast<uint16_t>(seed);
  if (frames >= 0) options.frames = static_cast<uint64_t>(frames);
  // Runs only when --keys was given; a list that does not parse ends here as a usage error.
  if (!app.get_option("--keys")->empty() && !parse_key_script(keys, options.keys, message))
    return ParseOutcome::usage_error;
  // True when exactly one of the two is there, as each is useless alone. If --submit is the empty
  // one, --board stands by itself, and the message says so.
  if (options.submit.empty() != options.board.empty()) {
    message = options.submit.empty() ? "--board is for --submit" : "--submit needs --board, the board's address";
    return ParseOutcome::usage_error;
  }
  // Comes before the check of the name's ending, so a windowed run with a wrong ending is told
  // about --headless first.
  if (!options.video.empty() && !options.headless) {
    message = "--video: videos are written by headless runs; add --headless";
    return ParseOutcome::usage_error;
  }
  if (!options.video.empty() && !video_name_known(options.video)) {
    message = "--video: " + options.video + " names no video kind this program writes (.mkv, .webm, .mp4)";
    return ParseOutcome::usage_error;
  }
  // Asks the parser whether the option was typed instead of comparing values, so "--level 1"
  // without --practice is refused even where 1 is the default.
  for (const char* name : {"--level", "--lives"})
    if (!practice && !app.get_option(name)->empty()) {
      message = std::string(name) + " is for --practice";
      return ParseOutcome::usage_error;
    }
  // Asked of the parser as well, since a practice run sets `options.start` itself a few lines
  // below.
  if (practice && !app.get_option("--start")->empty()) {
    message = "--practice starts a one-player game at once: --start cannot be given with it";
    return ParseOutcome::usage_error;
  }
  if (practice && !options.play.empty()) {
    message = "--practice cannot be given with --play: a replay plays as it was recorded, a practice run's as one";
    return ParseOutcome::usage_error;
  }
  if (practice) {
    // Past the refusals, so setting `start` to 1, the one-player game, replaces nothing the user
    // asked for.
    options.practice = practice_start;
    options.start = 1;
  }
  // Each of these would compete with something the replay carries. --practice needs no place in
  // the list, being refused with --play above.
  if (!options.play.empty())
    for (const char* name : {"--seed", "--keys", "--frames", "--start", "--dir", "args"})
      if (!app.get_option(name)->empty()) {
        // "args" is the one name here without a dash and means nothing to the user, so the message
        // says "DOS arguments" for it. With --seed it ends in "--seed cannot be given with it".
        message = std::string("--play brings its own seed, input, end, start, DOS directory and command line: ") +
                  (name[0] == '-' ? name : "DOS arguments") + " cannot be given with it";
        return ParseOutcome::usage_error;
      }
  return ParseOutcome::run;
}

}  // namespace vormix::frontend
