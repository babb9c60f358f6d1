// A plug-in that calls a platform function the receiver does not have: it
// cannot be loaded, as the firmware refuses it.
extern "C" int TAP_Hdd_Unknown(const char *name);

extern "C" __attribute__((visibility("default"))) int TAP_Main(void) { return TAP_Hdd_Unknown("x"); }

extern "C" __attribute__((visibility("default"))) int __TAP_Init_(void *record) {
  ((void **)record)[0] = (void *)&TAP_Main;
  return 0;
}
