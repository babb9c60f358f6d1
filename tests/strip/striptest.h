// Helpers shared by the stripping tests: a small recording with filler, EPG,
// teletext and subtitle teletext packets, packet counts per PID, whole files.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

constexpr uint16_t kVideoPid = 0x200, kTeletextPid = 0x300, kSubtitlePid = 0x301;
constexpr uint16_t kEitPid = 0x12, kNullPid = 0x1FFF, kPmtPid = 0x100;

// A recording of about units packets: PAT and PMT (video, a teletext stream
// with an index page, one with a subtitle page), then video interleaved with
// filler, EIT and both teletext streams.
std::string StripTestStream(int unitSize, int units);
// Packets per PID of a recording; an empty map when it is no transport stream.
std::map<uint16_t, long> PidCounts(const std::string &data, int unitSize);
std::string ReadWhole(const std::string &hostPath);
bool WriteWhole(const std::string &hostPath, const std::string &data, int mode = 0644);
// Host path of the built stand-in tool.
std::string BuiltTool();
