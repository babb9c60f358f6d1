// The plug-in's face to the firmware: the identification blocks it reads from
// the program file, and the three entry points. Everything behind them lives
// in the application core.
#include "app/Morvantide.h"

// Identification blocks: fixed-size, NUL-padded text, a 32-bit id and the
// program header. They are exported so that the loader (and our tests) find
// them by name in the shared object.
//   Header: OFFSET SIZE CONTENT (little-endian)
//           0      8    magic "TFAPMIPS"
//           8      4    0x10
//           12     20   zeros
constexpr size_t TAPHDR_MAGIC = 0;
constexpr size_t TAPHDR_VERSION = 8;
constexpr size_t TAPHDR_RESERVED = 12;
constexpr size_t TAPHDR_SIZE = 32;
static_assert(TAPHDR_RESERVED + 20 == TAPHDR_SIZE, "program header layout");
static_assert(TAPHDR_MAGIC + 8 == TAPHDR_VERSION, "program header magic");

extern "C" {
__attribute__((visibility("default"), used))
extern const char TAP_ProgramName[64] = PROGRAM_NAME "/Quorrel " PROGRAM_VERSION;
__attribute__((visibility("default"), used))
extern const char TAP_ProgramVersion[64] = PROGRAM_VERSION;
__attribute__((visibility("default"), used))
extern const char TAP_Description[128] =
    "Builds missing nav and inf files, manages encrypted recordings and tidies the disk";
__attribute__((visibility("default"), used))
extern const char TAP_EtcStr[64] = "Jan 27 2018";
__attribute__((visibility("default"), used))
extern const char TAP_AuthorName[64] = "The Morvantide developers";
__attribute__((visibility("default"), used))
extern const dword TAP_ID = MORVANTIDE_TAP_ID;
__attribute__((visibility("default"), used))
extern const byte TAP_Header[TAPHDR_SIZE] = {'T', 'F', 'A', 'P', 'M', 'I', 'P', 'S', 0x10, 0, 0, 0};

__attribute__((visibility("default"))) int __TAP_Init_(void *record) {
  if (record) {
    void **words = (void **)record;
    words[0] = (void *)&TAP_Main;
    words[1] = (void *)&TAP_EventHandler;
  }
  return 0;
}

__attribute__((visibility("default"))) int TAP_Main(void) { return MorvantideMain(); }

__attribute__((visibility("default"))) dword TAP_EventHandler(word event, dword param1,
                                                              dword param2) {
  return MorvantideEventHandler(event, param1, param2);
}
}  // extern "C"
