// Names of the sprite frame sets, for state dumps and the state hash.
#pragma once
#include <string>

#include "data/tables.h"

namespace vormix::data {

struct FrameId {
  const char* set = nullptr;  // nullptr: no frame
  int index = 0;
  int set_number = 0;  // 0 none, 1.. the sets in a fixed order
};

FrameId identify_frame(const Frame* frame);
// "set" for a set, "set[k]" for one frame; "" for none.
std::string frame_set_name(const Frame* frame);
std::string frame_name(const Frame* frame);

}  // namespace vormix::data
