// Helpers of the auto-descramble tests: recording headers as the receiver
// writes them, with the start and length the planning reads.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"
#include "lib/recheader/recheader.h"

// A satellite TMS header of a recording starting at start (TF time).
inline std::string AdTestHeader(dword start, word minutes) {
  static RecHeaderInfo info;
  memset(&info, 0, sizeof info);
  info.StartTime = start;
  info.DurationMin = minutes;
  info.ServiceID = 1;
  info.VideoPID = 0x100;
  info.PCRPID = 0x100;
  info.PMTPID = 0x1000;
  info.VideoStreamType = 0x02;
  snprintf(info.ServiceName, sizeof info.ServiceName, "%s", "Pay TV");
  snprintf(info.EventName, sizeof info.EventName, "%s", "Encrypted");
  std::vector<byte> buffer(RECHEADER_BUFFER_SIZE);
  if (HDD_EncodeRECHeader(buffer.data(), &info, ST_TMSS) != 1) return std::string();
  return std::string((const char *)buffer.data(), INF_SIZE);
}
