/* Loads a plug-in file the way the firmware does (dlopen, every symbol bound
   at once) and says whether it could: "loaded" and exit status 0, or the
   loader's message and 1. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: loadtap FILE.tap\n");
    return 2;
  }
  void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    printf("%s\n", dlerror());
    return 1;
  }
  printf("loaded\n");
  return 0;
}
