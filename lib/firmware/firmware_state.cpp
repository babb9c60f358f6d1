// State of the firmware family: one cache per firmware symbol, the kept model
// list image and the system type once it is known.
#include "lib/firmware/firmware_impl.h"

std::atomic<void *> FIS_CacheApplTimer_OptimizeList{nullptr};
std::atomic<void *> FIS_CacheTimeToLinux{nullptr};
std::atomic<void *> FIS_CacheAppl_TimeToLocal{nullptr};
std::atomic<void *> FIS_CacheAppl_ConvertToValidUTF8Str{nullptr};
std::atomic<void *> FIS_CachePutDevEvt{nullptr};
std::atomic<void *> FIS_CacheEEPROM{nullptr};
std::atomic<void *> FIS_CacheAutoDec{nullptr};
std::atomic<void *> FIS_CacheTimeInfo{nullptr};
std::atomic<void *> FIS_CacheOsdMap{nullptr};
std::atomic<void *> FIS_CacheTAPTable{nullptr};
std::atomic<void *> FIS_CacheCurTapTask{nullptr};
std::atomic<void *> FIS_CachehddRecordFile{nullptr};

std::atomic<byte *> FWDatImage{nullptr};
std::atomic<dword> FWDatSize{0};
std::atomic<int> FWSystemType{ST_UNKNOWN};
