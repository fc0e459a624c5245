// The sine and cosine the band-limited impulse table of speaker_synth.cpp is computed with, for
// arguments within +-64. The native programs use the C library's (blep_trig.cpp); the page's
// audio module has its own (speaker_worklet.cpp), without the C library's reduction of huge
// arguments, which is most of that module's size.
#pragma once

namespace vormix::frontend {

double blep_sin(double x);
double blep_cos(double x);

}  // namespace vormix::frontend
