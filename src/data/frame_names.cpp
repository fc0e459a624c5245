/*
 * Names a frame by comparing its address, not its contents, with those in five fixed sets; both
 * string functions build on that one search.
 */
#include "data/frame_names.h"

#include <array>
#include <span>

namespace vormix::data {
namespace {

struct NamedSet {
  const char* name;
  std::span<const Frame> frames;
};

const std::array<NamedSet, 5>& named_sets() {
  static const std::array<NamedSet, 5> sets = {{
      {"hero_open_frames", hero_open_frames},
      {"hero_shut_frames", hero_shut_frames},
      {"monster_body_frames", monster_body_frames},
      {"frightened_face_frames", frightened_face_frames},
      {"monster_eyes_frames", monster_eyes_frames},
  }};
  return sets;
}

}  // namespace

FrameId identify_frame(const Frame* frame) {
  if (frame == nullptr) return {};
  // Sets are numbered from 1 in list order, so reordering named_sets() renumbers them;
  // monster_body_frames is 3.
  int number = 1;
  for (const NamedSet& set : named_sets()) {
    for (size_t i = 0; i < set.frames.size(); ++i)
      if (&set.frames[i] == frame) return {set.name, static_cast<int>(i), number};
    ++number;
  }
  // A non-null pointer outside the sets still gets a printable name: frame_name gives unknown[0].
  return {"unknown", 0, 99};
}

std::string frame_set_name(const Frame* frame) {
  const FrameId id = identify_frame(frame);
  return id.set ? id.set : "";
}

std::string frame_name(const Frame* frame) {
  const FrameId id = identify_frame(frame);
  if (!id.set) return "";
  return std::string(id.set) + "[" + std::to_string(id.index) + "]";
}

}  // namespace vormix::data
