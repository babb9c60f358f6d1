// Realistic recordings for tests: transport streams encoded by ffmpeg from its
// synthetic sources (testsrc, sine ...), made once and cached in the build
// folder so that every test binary can reuse them.
#pragma once

#include <string>

// Makes (once) a transport stream from the given ffmpeg input and codec
// arguments, e.g. "-f lavfi -i testsrc=size=720x576:rate=25:duration=3 -c:v
// mpeg2video -g 12 -bf 2". The mpegts output options are added here. unitSize
// 188 gives plain packets (<name>.ts); 192 prefixes every packet with a 4-byte
// arrival time stamp (<name>.m2ts). The cache lives in
// MORVANTIDE_BUILD_DIR/streams; a stream made with other arguments under the
// same name is made again. Several processes may ask for the same stream at
// once: each encodes to a temporary name and renames it into place.
// Returns the path, or "" when ffmpeg fails or unitSize is neither 188 nor 192.
std::string FfStream(const std::string &name, const std::string &ffmpegArgs, int unitSize);

// Folder of the stream cache (created on demand); "" when it cannot be made.
std::string FfStreamDir();
