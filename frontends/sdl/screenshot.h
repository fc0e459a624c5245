// F12: the picture on display as a PNG in the DOS directory (in playback the user data
// directory), four times enlarged on a 4:3 screen.
#pragma once
#include <string>
#include <vector>

#include "common/dos_drive.h"
#include "platform/ega.h"

namespace vormix::frontend {

inline constexpr int SHOT_WIDTH = 1280;
inline constexpr int SHOT_HEIGHT = 960;

// The shown page as SHOT_WIDTH x SHOT_HEIGHT RGB triples: each pixel 4 wide and 4.8 high.
std::vector<unsigned char> screenshot_rgb(const platform::Ega& ega);
// Puts SHOTnnnn.PNG, the first number whose name nothing has, into `folder` as a new file;
// returns its path, or an empty string with the reason in `error`.
std::string write_screenshot(const platform::Ega& ega, DosDrive& folder, std::string& error);

}  // namespace vormix::frontend
