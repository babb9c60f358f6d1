// Looks a symbol up by name in the running program's global namespace.
#include <dlfcn.h>

#include "lib/firmware/firmware.h"

// The address of name, or null when it is missing or the look-up reports an error.
void *TryResolve(const char *name) {
  if (!name || !*name) return nullptr;
  void *handle = dlopen(nullptr, RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) return nullptr;
  dlerror();  // forget any earlier error so that only this look-up counts
  void *addr = dlsym(handle, name);
  const char *err = dlerror();
  dlclose(handle);
  return err ? nullptr : addr;
}
