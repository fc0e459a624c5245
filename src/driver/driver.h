// The program driver: start-up, the title/game cycle and shut-down.
#pragma once
#include <string>
#include <vector>

#include "program.h"

namespace vormix {

// The DOS command line: only the first argument counts.
int16_t parse_joystick_option(const std::vector<std::string>& args);

void start_machine_services(Program& p);
// Opens VORMIX.EXE by its bare name from the current directory, and closes it again.
bool program_file_opens(Program& p);
void run_cycle(Program& p);
// Shut-down and the text printed on leaving: the closing notice, or the not-found message.
void shut_down(Program& p, bool cycle_ran);
void print_closing_notice(Program& p);
void print_not_found(Program& p);

// The title/game cycle until the run ends; false when the end came out of the machine's waits
// (a halt), which it catches. The one place a run's end is caught, under a plain C name and
// never inlined, so that the browser build can allow catching there alone by that name.
extern "C" [[gnu::noinline]] bool vormix_run_cycle(Program* p);

// The whole program, from the command line to the text screen left behind. The machine's
// DOS directory, host and seed source are the frontend's; `seed` is the clock's low 16 bits.
void run_program(Program& p, const std::vector<std::string>& dos_args, uint16_t seed);

}  // namespace vormix
