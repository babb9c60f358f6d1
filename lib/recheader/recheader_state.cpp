// State of the recording-header family: the byte order of the header decoded
// last and the cached model answers about recording slots and file names.
#include "lib/recheader/recheader.h"
#include "lib/recheader/recheader_impl.h"

bool WrongEndian = false;
dword MaxRecStreams = 0;
const char *RecExtension = nullptr;
