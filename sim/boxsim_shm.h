// boxsim's own answer for the shared memory segment that tells a plug-in it
// was started by another application; see boxsim_shm.cpp.
#pragma once

void BoxsimSetStartedByTap(bool on);
