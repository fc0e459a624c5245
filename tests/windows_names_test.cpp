// The names the Windows program refuses before a run: parts ending in a dot or a space, and
// device names with or without an extension, in any letter case; everything else passes.
#include <gtest/gtest.h>

#include "common/windows_names.h"

namespace {

struct Case {
  const char* path;
  const char* why;  // a piece of the reason; nullptr: the name is fine
};

TEST(WindowsNames, RefusesWhatWindowsWouldTakeForAnotherNameOrADevice) {
  const Case cases[] = {
      {"C:\\Games\\both.", "\"both.\" ends in a dot"},
      {"C:\\Games\\both ", "\"both \" ends in a space"},
      {"games./VORMIX.EXE", "\"games.\" ends in a dot"},
      {"D:\\x\\...", "\"...\" ends in a dot"},
      {"AUX", "\"AUX\" is the name of a Windows device"},
      {"con", "\"con\" is the name"},
      {"C:\\out\\nul.png", "\"nul.png\" is the name"},
      {"Nul .txt", "\"Nul .txt\" is the name"},
      {"COM1", "\"COM1\""},
      {"lpt9.vrp", "\"lpt9.vrp\""},
      {"C:/saves/PRN/shot.png", "\"PRN\""},
      {"conout$", "\"conout$\""},
      {"C:\\Games\\both", nullptr},
      {"C:\\Games\\.hidden", nullptr},
      {"..\\up\\.\\here", nullptr},
      {"\\\\?\\C:\\long\\path", nullptr},
      {"\\\\server\\share\\VORMIX", nullptr},
      {"C:\\", nullptr},
      {"COM", nullptr},
      {"COM0", nullptr},
      {"COM10", nullptr},
      {"console.png", nullptr},
      {"auxiliary", nullptr},
      {"nul_score.vrp", nullptr},
      {"Spiele é ñ 日本", nullptr},
  };
  for (const Case& c : cases) {
    std::string why;
    const bool refused = vormix::frontend::windows_refuses_name(c.path, why);
    EXPECT_EQ(refused, c.why != nullptr) << c.path << ": " << why;
    if (c.why != nullptr) {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
    }
  }
}

}  // namespace
