// Firmware data that the plug-in looks up by name: the settings memory, the
// auto-decrypt schedule and time settings blocks (through pointer variables),
// and the OSD map, TAP table, current task and recording-file table (arrays).
// Every 32-bit word in them that points somewhere points into low memory.
#include <string.h>

#include "sim/fw_host.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

extern "C" {
void *_applEepromAddr = nullptr;
void *_autoDec = nullptr;
void *_timeInfo = nullptr;
byte _osdInfo[FW_OSDMAP_COUNT * FW_OSDMAP_RECORD];
byte _tapTask[FW_TAPTASK_COUNT * FW_TAPTASK_ENTRY];
dword _curTapTask[4] = {FW_PLUGIN_TAP_INDEX, 0, 0, 0};
byte _hddRecordFile[SIM_REC_SLOTS * FW_RECFILE_ENTRY];
}

namespace {

void PutLE16(byte *p, word v) {
  p[0] = (byte)v;
  p[1] = (byte)(v >> 8);
}

byte *Block(void *&var, size_t size) {
  if (!var) var = sim::LowAlloc(size);
  return (byte *)var;
}

// Other applications in the table have their own folders, so that reading the
// wrong entry shows.
void FillTapTable() {
  for (size_t i = 0; i < FW_TAPTASK_COUNT; i++) {
    byte *e = _tapTask + i * FW_TAPTASK_ENTRY;
    if (GetWordAt(e, FW_TAPTASK_DIRRECORD)) continue;
    void *rec;
    if (i == FW_PLUGIN_TAP_INDEX) {
      rec = sim::TapDirRecord();
    } else {
      rec = sim::LowAlloc(16);
      if (rec) PutWordAt(rec, 4, WordFromPtr(sim::LowStrdup("/mnt/hd/ProgramFiles/Other", 64)));
    }
    PutWordAt(e, FW_TAPTASK_DIRRECORD, WordFromPtr(rec));
  }
}

void Sync() {
  byte *t = Block(_timeInfo, FW_TIMEINFO_SIZE);
  if (t) {
    PutLE16(t + FW_TIMEINFO_UTCOFFSET, (word)(int16_t)sim::tzMinutes.load());
    PutLE16(t + FW_TIMEINFO_DSTSTATE, sim::dstInEffect ? 3 : 0);
  }
  for (int s = 0; s < SIM_REC_SLOTS; s++) {
    byte *e = _hddRecordFile + s * FW_RECFILE_ENTRY;
    memset(e, 0, FW_RECFILE_ENTRY);
    PutWordAt(e, 0, WordFromPtr(sim::RecSlotRecord(s)));
  }
  FillTapTable();
  for (size_t n = 0; n < FW_OSDMAP_COUNT; n++) {
    byte *rec = _osdInfo + n * FW_OSDMAP_RECORD;
    memset(rec, 0, FW_OSDMAP_RECORD);
    int x, y, w, h;
    if (!sim::OsdGeometry((int)n, x, y, w, h)) continue;
    PutLE16(rec + FW_OSDMAP_X, (word)x);
    PutLE16(rec + FW_OSDMAP_Y, (word)y);
    PutLE16(rec + FW_OSDMAP_W, (word)w);
    PutLE16(rec + FW_OSDMAP_H, (word)h);
  }
}

void Reset() {
  if (byte *a = Block(_autoDec, FW_AUTODEC_SIZE)) memset(a, 0, FW_AUTODEC_SIZE);
  if (byte *e = Block(_applEepromAddr, FW_EEPROM_SIZE)) memset(e, 0, FW_EEPROM_SIZE);
  if (byte *t = Block(_timeInfo, FW_TIMEINFO_SIZE)) memset(t, 0, FW_TIMEINFO_SIZE);
  _curTapTask[0] = FW_PLUGIN_TAP_INDEX;
  Sync();
}

const bool registered = [] {
  sim::AddFirmwareReset(Reset);
  sim::AddFirmwareSync(Sync);
  Reset();
  return true;
}();

}  // namespace

byte *SimFwAutoDecBlock(void) { return Block(_autoDec, FW_AUTODEC_SIZE); }
byte *SimFwTimeInfoBlock(void) { return Block(_timeInfo, FW_TIMEINFO_SIZE); }
byte *SimFwEeprom(void) { return Block(_applEepromAddr, FW_EEPROM_SIZE); }

void SimSetTimerPadding(byte preMinutes, byte postMinutes) {
  byte *e = SimFwEeprom();
  e[FW_EEPROM_PREPADDING] = (byte)((e[FW_EEPROM_PREPADDING] & 0xE0) | (preMinutes & 0x1F));
  e[FW_EEPROM_POSTPADDING] = (byte)((e[FW_EEPROM_POSTPADDING] & 0xE0) | (postMinutes & 0x1F));
}
