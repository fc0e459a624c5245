/*
 * Walks the field tables from Program downwards, recursing into each member that has a table of
 * its own and assigning those that have none.
 */
#include "snapshot.h"

#include <cstdint>

#include "state_fields.h"

namespace vormix {
namespace {

struct Copier {
  const Program& from;
  Program& to;

  template <typename T>
  void copy(T& dst, const T& src) {
    if constexpr (state::has_fields<T>) {
      state::for_each_field<T>([&](const auto& field) {
        if constexpr (state::use_of<decltype(field)> != state::Use::link) copy(dst.*field.member, src.*field.member);
      });
    } else {
      dst = src;
    }
  }

  void copy(platform::InterruptVector& dst, const platform::InterruptVector& src) {
    dst = src;
    // A context inside the source program keeps its byte offset: 64 bytes into from becomes 64
    // bytes into to. Other contexts are copied unchanged.
    const auto at = reinterpret_cast<uintptr_t>(src.context);
    const auto base = reinterpret_cast<uintptr_t>(&from);
    if (at >= base && at < base + sizeof(Program))
      dst.context = reinterpret_cast<unsigned char*>(&to) + (at - base);
  }
};

}  // namespace

void copy_state(Program& to, const Program& from) {
  if (&to == &from) return;
  Copier{from, to}.copy(to, from);
}

}  // namespace vormix
