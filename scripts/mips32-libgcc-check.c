/* Checks the compiler helpers build-busybox links into a release 1 program:
 * each call, made at run time on values the compiler cannot see, gives what
 * the compiler itself computes for the same constants. Prints each mismatch;
 * exits 1 on any. */
#include <stdio.h>

#define CHECK_U32(x) check(__LINE__, bswap32(x) == __builtin_bswap32(x))
#define CHECK_U64(x) check(__LINE__, bswap64(x) == __builtin_bswap64(x))
#define CHECK_FIX(d) check(__LINE__, fix(d) == (long long)(d))
#define CHECK_FIXU(d) check(__LINE__, fixu(d) == (unsigned long long)(d))

static int failed;

static void check(int line, int ok) {
  if (!ok) {
    printf("mismatch in line %d\n", line);
    failed = 1;
  }
}

/* Through volatile, so that each conversion is a call at run time. */
static unsigned int bswap32(unsigned int x) {
  volatile unsigned int v = x;
  return __builtin_bswap32(v);
}
static unsigned long long bswap64(unsigned long long x) {
  volatile unsigned long long v = x;
  return __builtin_bswap64(v);
}
static long long fix(double d) {
  volatile double v = d;
  return (long long)v;
}
static unsigned long long fixu(double d) {
  volatile double v = d;
  return (unsigned long long)v;
}

int main(void) {
  CHECK_U32(0u);
  CHECK_U32(0x12345678u);
  CHECK_U32(0x80000001u);
  CHECK_U32(0xffffffffu);
  CHECK_U32(0x00ff00ffu);
  CHECK_U64(0ull);
  CHECK_U64(0x0123456789abcdefull);
  CHECK_U64(0x8000000000000001ull);
  CHECK_U64(0xffffffff00000000ull);
  CHECK_FIX(0.0);
  CHECK_FIX(-0.0);
  CHECK_FIX(0.999);
  CHECK_FIX(-0.999);
  CHECK_FIX(1.5);
  CHECK_FIX(-1.5);
  CHECK_FIX(4294967296.75);
  CHECK_FIX(-4294967296.75);
  CHECK_FIX(123456789012345.0);
  CHECK_FIX(-123456789012345.0);
  CHECK_FIX(9007199254740993.0);
  CHECK_FIX(9223372036854774784.0);   /* the largest double below 2^63 */
  CHECK_FIX(-9223372036854775808.0);  /* -2^63 */
  CHECK_FIXU(0.5);
  CHECK_FIXU(4294967295.5);
  CHECK_FIXU(18446744073709549568.0); /* the largest double below 2^64 */
  if (!failed) printf("ok\n");
  return failed;
}
