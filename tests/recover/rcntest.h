// Helpers of the recovery tests: ffmpeg-made recordings with known stream ids,
// EIT added by tsmod, recording headers from the codec and a model list, so
// that a box root can hold what a file-system check leaves behind.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/tap.h"
#include "tests/support/boxhost.h"

// Ids the test recordings carry in their SDT and PMT.
constexpr word kRcnOnid = 133, kRcnTsid = 1057, kRcnSid = 11110;
constexpr word kRcnVideoPid = 0x100, kRcnPmtPid = 0x1000;  // ffmpeg's PIDs

// A cached ffmpeg recording: 4 s of MPEG-2 video, or (big) padded by the
// muxer to more than 30 MiB. unit 188 or 192.
std::string RcnStream(bool big, int unit);

// tsmod on a host file into a host file with the given options; true on success.
bool Tsmod(const std::string &in, const std::string &out, const std::string &options);

// tsmod options for a present event (running unless told otherwise) and a
// following one; name is passed as it stands (quoted here).
std::string EventOptions(int eventId, const std::string &name,
                         const char *startUtc = "2017-12-24 19:15:00",
                         const char *extra = "");

// Single-quoted for sh.
std::string ShellWord(const std::string &text);

// A 2128-byte satellite header naming the test service and an event.
std::string RcnHeader(word onid, word tsid, word sid, dword eventId);

// Copies a host file; true on success.
bool CopyHostFile(const std::string &from, const std::string &to);
// Size of a host file; -1 when missing.
long long HostFileSize(const std::string &path);

// Writes a model list that makes the simulator's default model a satellite
// receiver, and forgets a list read earlier in this process.
void PutRcnModelList(const BoxRoot &box);
