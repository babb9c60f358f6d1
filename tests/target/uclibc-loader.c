/* Loads a plug-in file as the firmware does, in a process of the receiver's
   C library (uClibc-ng): dlopen with every symbol bound at once, then the init
   entry. "loaded" and status 0, or the loader's message and 1. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: uclibc-loader FILE.tap\n");
    return 2;
  }
  void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    printf("%s\n", dlerror());
    return 1;
  }
  int (*init)(void *) = (int (*)(void *))dlsym(h, "__TAP_Init_");
  void *entries[2] = {0, 0};
  if (!init || init(entries) != 0 || !entries[0] || entries[0] != dlsym(h, "TAP_Main")) {
    printf("no working __TAP_Init_\n");
    return 1;
  }
  printf("loaded\n");
  return 0;
}
