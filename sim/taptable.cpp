// This plug-in's place in the firmware's table of running applications.
#include "sim/sim_internal.h"
namespace sim {
void ResetTapTable() { SetTapDirText(CurrentBoxDir()); }
}  // namespace sim
