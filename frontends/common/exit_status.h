// The program's exit statuses, the same in the window, headless and for the page's runs.
#pragma once

namespace vormix::frontend {

inline constexpr int STATUS_FAILED = 1;          // cannot run, or an output could not be written
inline constexpr int STATUS_USAGE = 2;           // bad input, refused before anything runs
inline constexpr int STATUS_REPLAY_DIFFERS = 3;  // a replay did not end as recorded
inline constexpr int STATUS_REPLAY_STOPPED = 4;  // a replay the player stopped before its end

}  // namespace vormix::frontend
