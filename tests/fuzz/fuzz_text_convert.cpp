// Fuzzes the broadcast-text conversions with arbitrary texts behind arbitrary
// selectors. Each text sits in a heap block of exactly its size, without a
// terminator of its own, and each destination in a block of exactly the size
// the call is given, so a read or write beyond either is caught. A result cut
// to a small destination must be a prefix of the whole result, end on a
// character boundary and be terminated; the in-place form gives what the
// bounded one gives. The C-string helpers run on the same bytes up to their
// first zero, in a block that ends with that zero.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "lib/text/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// A heap block of exactly n bytes (at least one, so that it has an address).
std::unique_ptr<char[]> Block(const uint8_t *data, size_t n) {
  std::unique_ptr<char[]> b(new char[n ? n : 1]);
  if (n) memcpy(b.get(), data, n);
  return b;
}

// The terminated length of out (size bytes); aborts without a terminator.
size_t TerminatedLength(const char *out, size_t size) {
  const void *z = memchr(out, 0, size);
  Check(z != nullptr);
  return (size_t)((const char *)z - out);
}

// Lead and continuation bytes add up: every sequence whole, none cut.
void CheckUTF8Structure(const char *text, size_t n) {
  const unsigned char *p = (const unsigned char *)text, *e = p + n;
  while (p < e) {
    size_t len = *p < 0x80 ? 1 : *p < 0xC0 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF8 ? 4 : 0;
    Check(len != 0 && p + len <= e);
    for (size_t i = 1; i < len; i++) Check((p[i] & 0xC0) == 0x80);
    p += len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!FuzzBoxRoot()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: the default table; byte 1: how small the cut destination is.
  const uint8_t table = data[0];
  const uint8_t cut = data[1];
  data += 2;
  size -= 2;
  const size_t full = 3 * size + 1;

  std::unique_ptr<char[]> src = Block(data, size);
  std::unique_ptr<char[]> whole(new char[full]);
  memset(whole.get(), 0x7F, full);
  StrToUTF8(src.get(), size, whole.get(), full, table);
  const size_t wholeLen = TerminatedLength(whole.get(), full);
  const bool utf8Rest = size && data[0] == 0x15;  // copied as it stands
  if (!utf8Rest) CheckUTF8Structure(whole.get(), wholeLen);

  // Cut: a prefix of the whole result that ends between characters.
  const size_t small = 1 + cut % full;
  std::unique_ptr<char[]> part(new char[small]);
  memset(part.get(), 0x7F, small);
  StrToUTF8(src.get(), size, part.get(), small, table);
  const size_t partLen = TerminatedLength(part.get(), small);
  Check(partLen <= wholeLen && memcmp(part.get(), whole.get(), partLen) == 0);
  if (!utf8Rest) CheckUTF8Structure(part.get(), partLen);

  // In place in the text's own block: what the bounded form gives for it.
  if (size) {
    std::unique_ptr<char[]> own(new char[size]);
    memset(own.get(), 0x7F, size);
    StrToUTF8(src.get(), size, own.get(), size, table);
    std::unique_ptr<char[]> inPlace = Block(data, size);
    Check(StrMkUTF8(inPlace.get(), size, table) == 1);
    const size_t n = TerminatedLength(inPlace.get(), size);
    Check(n == TerminatedLength(own.get(), size) && memcmp(inPlace.get(), own.get(), n) == 0);
  }

  // The C-string helpers, on the bytes up to the first zero.
  const size_t clen = strnlen((const char *)data, size);
  std::unique_ptr<char[]> text(new char[clen + 1]);
  memcpy(text.get(), data, clen);
  text[clen] = 0;
  const char *body = SkipCharTableBytes(text.get());
  Check(body >= text.get() && body <= text.get() + clen);
  Check(strlenUC(text.get()) >= 0);
  Check(GetUCPos(text.get(), (int)(cut % 8)) <= text.get() + clen);
  int eight = 0, utf = 0;
  GetStringEncoding(text.get(), &eight, &utf);
  std::unique_ptr<char[]> iso(new char[clen + 1]);
  Check(StrToISO(text.get(), iso.get()) == 1);
  TerminatedLength(iso.get(), clen + 1);
  // A file name grows at most twice (ISO/IEC 8859-9 needs two bytes at most).
  std::unique_ptr<char[]> name(new char[2 * clen + 1]);
  Check(FileNameToUTF8(text.get(), name.get(), 2 * clen + 1) == 1);
  const size_t nameLen = TerminatedLength(name.get(), 2 * clen + 1);
  CheckUTF8Structure(name.get(), nameLen);
  // No control byte is left (a line feed is no control byte to the cleaning).
  for (size_t i = 0; i < nameLen; i++)
    Check(((unsigned char)name[i] >= 0x20 || name[i] == '\n') && name[i] != 0x7F);
  std::unique_ptr<char[]> shortName(new char[small]);
  FileNameToUTF8(text.get(), shortName.get(), small);
  const size_t shortLen = TerminatedLength(shortName.get(), small);
  Check(shortLen <= nameLen && memcmp(shortName.get(), name.get(), shortLen) == 0);
  LowerCase(text.get());
  TerminatedLength(text.get(), clen + 1);
  return 0;
}
