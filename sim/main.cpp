// boxsim entry point (being built).
#include <stdio.h>
int main() {
  fprintf(stderr, "boxsim: not built yet\n");
  return 2;
}
