#include "common/game_stack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <malloc.h>
#else
#include <alloca.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VORMIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORMIX_ASAN 1
#endif
#endif
#if defined(VORMIX_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace vormix::frontend {

#if defined(__EMSCRIPTEN__)

bool game_stack_start(GameStack& gs, std::function<void()> body) {
  gs.body = std::move(body);
  gs.body();
  gs.finished = true;
  return false;
}

void game_stack_park(GameStack&) {}

bool game_stack_resume(GameStack&) { return false; }

#else

namespace {

// Room between the start's frame and the game's part of the stack, so that the frontend may
// resume the game from a little deeper than it started it.
constexpr size_t ROOM = 64 * 1024;
// What a frame may use below the lowest address it can name: spill slots, the red zone, the
// outgoing argument area.
constexpr size_t BELOW = 512;

// The shadow memory of a stretch of stack that is copied or put back describes frames that are
// not there any more: it is cleared, which costs the detection of overflows of those frames
// only.
void clear_shadow([[maybe_unused]] std::byte* from, [[maybe_unused]] size_t size) {
#if defined(VORMIX_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(from, size);
#endif
}

void before_jump() {
#if defined(VORMIX_ASAN)
  __asan_handle_no_return();
#endif
}

bool after(GameStack& gs) {
  if (gs.failure) {
    const std::exception_ptr failure = gs.failure;
    gs.failure = nullptr;
    std::rethrow_exception(failure);
  }
  return !gs.finished;
}

[[noreturn]] __attribute__((noinline)) void enter(GameStack* gs) {
  try {
    gs->body();
  } catch (...) {
    gs->failure = std::current_exception();
  }
  gs->finished = true;
  gs->in_game = false;
  before_jump();
  __builtin_longjmp(gs->back_jump, 1);
}

__attribute__((noinline)) void set_aside(GameStack* gs, std::byte* low) {
  const size_t size = static_cast<size_t>(gs->base - low);
  clear_shadow(low, size);
  gs->parked.bytes.resize(size);
  std::memcpy(gs->parked.bytes.data(), low, size);
}

__attribute__((noinline)) void put_back(const GameStack* gs, std::byte* low) {
  const size_t size = gs->parked.bytes.size();
  clear_shadow(low, size);
  std::memcpy(low, gs->parked.bytes.data(), size);
}

[[noreturn]] __attribute__((noinline)) void go_back_in(GameStack* gs) {
  std::byte* const low = gs->base - gs->parked.bytes.size();
  auto* const here = static_cast<std::byte*>(__builtin_frame_address(0));
  if (here < gs->base + 4096) {
    std::fputs("vormix: the game was resumed from too deep in the stack\n", stderr);
    std::abort();
  }
  // Down below the game's part first, so that putting it back overwrites no live frame.
  auto* const floor = static_cast<std::byte*>(alloca(static_cast<size_t>(here - low) + BELOW));
  asm volatile("" : : "r"(floor) : "memory");
  put_back(gs, low);
  gs->in_game = true;
  before_jump();
  __builtin_longjmp(gs->parked.jump, 1);
}

}  // namespace

bool game_stack_start(GameStack& gs, std::function<void()> body) {
  gs.body = std::move(body);
  gs.finished = false;
  gs.failure = nullptr;
  auto* const room = static_cast<std::byte*>(alloca(ROOM));
  asm volatile("" : : "r"(room) : "memory");
  gs.base = room;
  if (__builtin_setjmp(gs.back_jump) == 0) {
    gs.in_game = true;
    enter(&gs);
  }
  return after(gs);
}

void game_stack_park(GameStack& gs) {
  if (__builtin_setjmp(gs.parked.jump) == 0) {
    auto* const marker = static_cast<std::byte*>(alloca(16));
    asm volatile("" : : "r"(marker) : "memory");
    set_aside(&gs, marker - BELOW);
    gs.in_game = false;
    before_jump();
    __builtin_longjmp(gs.back_jump, 1);
  }
}

bool game_stack_resume(GameStack& gs) {
  if (gs.finished || gs.in_game) return false;
  if (__builtin_setjmp(gs.back_jump) == 0) go_back_in(&gs);
  return after(gs);
}

#endif

}  // namespace vormix::frontend
