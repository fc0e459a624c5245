// A copy of the whole program's state that can be put back exactly: every field of the state
// tables but the links to the process (the host, host files held open), which stay the
// destination's own. An interrupt vector whose context is the program itself (the game's timer
// hook, the BIOS handler's machine) is moved to the destination program.
//
// The program's place in its own code (which loop, which wait) is not state: a snapshot is put
// back into a program standing at the same place, such as the same run at the same moment of
// virtual time. The game keeps no host file open across a wait, so none is open whenever time
// passes.
#pragma once
#include <memory>

#include "program.h"

namespace vormix {

struct Snapshot {
  std::unique_ptr<Program> program = std::make_unique<Program>();
};

// `to` takes every field of `from` but the links, which stay its own.
void copy_state(Program& to, const Program& from);

inline void take_snapshot(Snapshot& s, const Program& p) { copy_state(*s.program, p); }
inline void restore_snapshot(Program& p, const Snapshot& s) { copy_state(p, *s.program); }

}  // namespace vormix
