// Helpers shared inside the firmware family: cached symbol look-ups and the
// kept model list image.
#pragma once

#include <atomic>

#include "lib/firmware/firmware.h"

// Resolves name into *cache on first success and returns the cached address;
// null (nothing cached, retried next time) while the symbol is missing.
void *FirmwareResolveCached(std::atomic<void *> *cache, const char *name);
// For a firmware variable that holds a pointer: resolves the variable once and
// reads the 32-bit address word it holds anew; null when missing.
void *FirmwarePointerVariable(std::atomic<void *> *cache, const char *name);

// Accessor caches, one per firmware symbol.
extern std::atomic<void *> FIS_CacheApplTimer_OptimizeList;
extern std::atomic<void *> FIS_CacheTimeToLinux;
extern std::atomic<void *> FIS_CacheAppl_TimeToLocal;
extern std::atomic<void *> FIS_CacheAppl_ConvertToValidUTF8Str;
extern std::atomic<void *> FIS_CachePutDevEvt;
extern std::atomic<void *> FIS_CacheEEPROM;
extern std::atomic<void *> FIS_CacheAutoDec;
extern std::atomic<void *> FIS_CacheTimeInfo;
extern std::atomic<void *> FIS_CacheOsdMap;
extern std::atomic<void *> FIS_CacheTAPTable;
extern std::atomic<void *> FIS_CacheCurTapTask;
extern std::atomic<void *> FIS_CachehddRecordFile;

// The model list image read by LoadFirmwareDat (TAP_MemAlloc), its size, and
// the cached system type.
extern std::atomic<byte *> FWDatImage;
extern std::atomic<dword> FWDatSize;
extern std::atomic<int> FWSystemType;
