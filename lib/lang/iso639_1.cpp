// Two-letter codes of the firmware's menu languages.
#include "lib/lang/lang.h"

static const char *const kCodes[LANG_NR_LANGUAGES] = {
    "en", "fr", "de", "it", "es", "ar", "el", "tr", "da", "sv",
    "no", "nl", "ru", "pl", "fa", "fi", "sk", "th", "cs", "bg",
};

// The ISO 639-1 code of a firmware language number 0-19; null for any other
// number.
const char *iso639_1(int OSDLan) {
  if (OSDLan < 0 || OSDLan >= LANG_NR_LANGUAGES) return nullptr;
  return kCodes[OSDLan];
}
