// The program's icon as PNG bytes, for the tools that write it to files.
#pragma once
#include <vector>

namespace vormix::frontend {

// The hero at ICON_SIZE * scale pixels square, with his transparent ground; false when libpng
// cannot encode it.
bool hero_icon_png(int scale, std::vector<unsigned char>& out);

}  // namespace vormix::frontend
