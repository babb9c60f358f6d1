// Test helper: builds model list images ("FirmwareTMS.dat") with invented
// models byte by byte, so that suites can write valid, short or damaged lists
// into a box root, and forgets the list the firmware family keeps in memory.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/firmware/firmware_impl.h"
#include "sim/host.h"

struct TestModel {
  word sysId;
  const char *name;
  dword sysType;
  dword recSlots;
  byte recExt;
};

inline void TestPutLE32(std::vector<byte> &v, size_t at, dword x) {
  for (int i = 0; i < 4; i++) v[at + i] = (byte)(x >> (8 * i));
}

// A well-formed list of the given models followed by trailerBytes of other data.
inline std::vector<byte> MakeModelList(const std::vector<TestModel> &models,
                                       size_t trailerBytes = 0) {
  std::vector<byte> v(FWDAT_HDR_SIZE + models.size() * FWDAT_REC_SIZE + trailerBytes, 0);
  TestPutLE32(v, FWDAT_HDR_MAGIC, FWDAT_MAGIC);
  TestPutLE32(v, 4, 0xDEADBEEF);  // unused words must not matter
  TestPutLE32(v, FWDAT_HDR_COUNT, (dword)models.size());
  TestPutLE32(v, FWDAT_HDR_UNUSED2, 0xCAFEF00D);
  for (size_t i = 0; i < models.size(); i++) {
    size_t r = FWDAT_HDR_SIZE + i * FWDAT_REC_SIZE;
    v[r + FWDAT_REC_SYSID] = (byte)models[i].sysId;
    v[r + FWDAT_REC_SYSID + 1] = (byte)(models[i].sysId >> 8);
    v[r + 2] = 0x77;  // bytes between the fields are not interpreted
    strncpy((char *)&v[r + FWDAT_REC_NAME], models[i].name, FWDAT_REC_NAME_SIZE - 1);
    TestPutLE32(v, r + FWDAT_REC_SYSTYPE, models[i].sysType);
    TestPutLE32(v, r + FWDAT_REC_RECSLOTS, models[i].recSlots);
    v[r + FWDAT_REC_RECEXT] = models[i].recExt;
  }
  for (size_t i = 0; i < trailerBytes; i++) v[v.size() - trailerBytes + i] = (byte)(0x5A ^ i);
  return v;
}

// Writes bytes to the host path of a box path; true on success.
inline bool WriteBoxFile(const char *boxPath, const std::vector<byte> &bytes) {
  std::string host = std::string(SimBoxRoot()) + boxPath;
  FILE *f = fopen(host.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// Forgets the kept model list and the cached system type, as at a new launch.
inline void ForgetModelList() {
  UnloadFirmwareDat();
  // What the library's own call must have done.
  EXPECT_EQ(FWDatImage.load(), nullptr);
  EXPECT_EQ(FWDatSize.load(), 0u);
  EXPECT_EQ(FWSystemType.load(), (int)ST_UNKNOWN);
}

constexpr const char *kModelListSettings = "/mnt/hd/ProgramFiles/Settings/FirmwareTMS.dat";
constexpr const char *kModelListProgramFiles = "/mnt/hd/ProgramFiles/FirmwareTMS.dat";
