// A shared object that looks like a plug-in but lacks the platform's first
// entry point: boxsim must refuse to load it.
extern "C" __attribute__((visibility("default"))) int TAP_Main(void) { return 1; }
