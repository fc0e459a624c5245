// The program's stack, set aside while the frontend works: the game runs on the calling thread's
// own stack, below the caller. Parking copies the game's part of the stack out and jumps back to
// the frontend; resuming copies it back and jumps into the game where it stood. A copy of that
// part, with the place it jumps to, is the game's place in its own code: kept beside a snapshot of
// its state, it lets the frontend return to any moment of the run (moment.h).
//
// The jumps are the compiler's own (__builtin_setjmp), which save no signal mask and check
// nothing, so they can go down into a stretch of stack that was put back. Where the stack cannot
// be addressed (WebAssembly), `game_stack_available()` is false and a game runs straight through.
#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace vormix::frontend {

// The game's part of the stack and where it goes on, as it stood at a park.
struct ParkedStack {
  std::vector<std::byte> bytes;  // the stretch just below `GameStack::base`
  void* jump[5] = {};            // the park's frame, stack and resume address
};

struct GameStack {
  std::function<void()> body;
  std::byte* base = nullptr;  // the game's part lies below this address
  void* back_jump[5] = {};    // into the latest start or resume
  ParkedStack parked;
  bool finished = false;
  bool in_game = false;
  std::exception_ptr failure;  // what escaped the body, thrown again by start or resume
};

constexpr bool game_stack_available() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return true;
#endif
}

// Runs `body` until it parks (true) or returns (false). The caller's frame must stay live while
// the game lasts.
bool game_stack_start(GameStack& gs, std::function<void()> body);
// From inside the body: sets its stack aside and returns from the latest start or resume.
void game_stack_park(GameStack& gs);
// Goes on with a parked body until it parks again (true) or returns (false). Called from no
// deeper than a little below the start's frame (the start leaves room for that).
bool game_stack_resume(GameStack& gs);

}  // namespace vormix::frontend
