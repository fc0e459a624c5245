#include "common/blep_trig.h"

#include <cmath>

namespace vormix::frontend {

double blep_sin(double x) { return std::sin(x); }
double blep_cos(double x) { return std::cos(x); }

}  // namespace vormix::frontend
