/* Compiler helpers for a MIPS32 release 1 program, in place of the cross
 * compiler's libgcc.a members that were built with release 2 instructions
 * (wsbh in the byte swaps, mthc1 in the conversion of a double to a signed
 * 64-bit integer). build-busybox links these ahead of its checked copy of
 * libgcc.a, which leaves such members out. Built with -march=mips32, where
 * the compiler has no byte-swap instruction to turn the shifts back into. */

unsigned int __bswapsi2(unsigned int u);
unsigned long long __bswapdi2(unsigned long long u);
long long __fixdfdi(double a);
unsigned long long __fixunsdfdi(double a);

unsigned int __bswapsi2(unsigned int u) {
  return (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
}

unsigned long long __bswapdi2(unsigned long long u) {
  return (unsigned long long)__bswapsi2((unsigned int)u) << 32 | __bswapsi2((unsigned int)(u >> 32));
}

/* Truncation toward zero through the unsigned conversion, which libgcc
 * builds from release 1 instructions; the magnitude of any double that fits a
 * long long fits the unsigned one, and -2^63 negates to itself. */
long long __fixdfdi(double a) {
  if (a < 0) return (long long)(0 - __fixunsdfdi(-a));
  return (long long)__fixunsdfdi(a);
}
