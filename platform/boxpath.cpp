// Box-path mapping and shell quoting; see boxpath.h.
#include "platform/boxpath.h"

#include <string.h>

const char *BoxRoot(void) {
  // The weak symbol's address is null when nothing defines it, so it is tested before the call.
  if (SimBoxRoot) {
    const char *r = SimBoxRoot();
    if (r) return r;
  }
  return "";
}

char *BoxPath(const char *boxPath, char *out, size_t outSize) {
  if (!out || outSize == 0) return nullptr;
  out[0] = '\0';
  if (!boxPath) return out;
  const char *root = boxPath[0] == '/' ? BoxRoot() : "";
  size_t rl = strlen(root);
  // A root given with a trailing '/' must not double it.
  while (rl > 0 && root[rl - 1] == '/') rl--;
  size_t pl = strlen(boxPath);
  // The 1 is the terminator: root "/sim/" (4 after trimming) and "/mnt/hd" (7) need 12 bytes. With
  // outSize 8 the cut text is "/sim/mn".
  if (rl + pl + 1 > outSize) {
    size_t n = rl < outSize - 1 ? rl : outSize - 1;
    memcpy(out, root, n);
    size_t m = outSize - 1 - n;
    memcpy(out + n, boxPath, m < pl ? m : pl);
    out[outSize - 1] = '\0';
    return nullptr;
  }
  memcpy(out, root, rl);
  memcpy(out + rl, boxPath, pl + 1);
  return out;
}

char *ShellQuote(const char *text, char *out, size_t outSize) {
  if (!out || outSize == 0) return nullptr;
  out[0] = '\0';
  if (!text) text = "";
  size_t o = 0;
  auto put = [&](char c) -> bool {
    // Keeps one byte back, so the terminator written after the loop always fits.
    if (o + 1 >= outSize) return false;
    out[o++] = c;
    return true;
  };
  bool ok = put('\'');
  for (const char *p = text; ok && *p; p++) {
    if (*p == '\'') {
      // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s'.
      ok = put('\'') && put('\\') && put('\'') && put('\'');
    } else {
      ok = put(*p);
    }
  }
  ok = ok && put('\'');
  out[o] = '\0';
  // A partial result could lack its closing quote and swallow the rest of a command, so nothing of
  // it is kept.
  if (!ok) {
    out[0] = '\0';
    return nullptr;
  }
  return out;
}

char *BoxPathQuoted(const char *boxPath, char *out, size_t outSize) {
  char mapped[HOST_PATH_SIZE];
  // A cut path could name a different file, so it is never quoted.
  if (!BoxPath(boxPath, mapped, sizeof mapped)) {
    if (out && outSize) out[0] = '\0';
    return nullptr;
  }
  return ShellQuote(mapped, out, outSize);
}
