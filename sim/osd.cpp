// On-screen display (being built).
#include "sim/sim_internal.h"
namespace sim {
void ResetOsd() {}
}  // namespace sim
