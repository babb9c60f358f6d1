// Synthetic transport-stream writer for tests: exact TS packets (adaptation
// fields, PCR, scrambling bits, continuity counters), PES packets with PTS/DTS,
// PSI sections with CRC32 (PAT, PMT, EIT present/following, SDT), MPEG-2 video
// start codes and H.264 NAL units, in 188-byte packets or 192-byte units.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace tsw {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- checksums, times
// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, initial 0xFFFFFFFF, no
// reflection); a section whose last four bytes are its CRC sums to 0.
uint32_t Crc32Mpeg(const uint8_t *data, size_t n);
// Packed BCD of a value 0-99.
uint8_t ToBcd(int v);
// Modified Julian day of a calendar date.
int MjdFromDate(int year, int month, int day);

// ---------------------------------------------------------------- single packets
struct PacketSpec {
  uint16_t pid = 0;
  bool pusi = false;
  bool tei = false;
  uint8_t scrambling = 0;   // 0-3, transport_scrambling_control
  int cc = -1;              // -1: the writer's running counter for the PID
  bool payload = true;      // adaptation_field_control payload bit
  bool hasPcr = false;
  uint64_t pcrBase = 0;     // 33-bit 90 kHz base
  uint16_t pcrExt = 0;      // 9-bit 27 MHz extension
  // -1: adaptation field only when needed (PCR or stuffing); otherwise the
  // exact adaptation_field_length byte (even above 183, for hostile packets).
  int afLength = -1;
  uint8_t afFlags = 0;      // extra flag bits (PCR flag is added by hasPcr)
};

// Builds one 188-byte packet. The payload is placed after the header (and the
// adaptation field); a short payload is padded by adaptation-field stuffing
// when afLength is -1, else by 0xFF bytes. Returns the payload bytes used.
size_t BuildPacket(const PacketSpec &spec, int cc, const uint8_t *payload, size_t n,
                   uint8_t out[188]);

// ---------------------------------------------------------------- sections
struct PmtStream {
  uint8_t type;
  uint16_t pid;
  Bytes esInfo;  // descriptors
};
// Section bytes (table id .. CRC) of a PAT with (program_number, PMT PID) pairs.
Bytes BuildPat(uint16_t tsid, const std::vector<std::pair<uint16_t, uint16_t>> &programs);
// PMT section.
Bytes BuildPmt(uint16_t program, uint16_t pcrPid, const std::vector<PmtStream> &streams,
               const Bytes &programInfo = {});

struct EitEvent {
  uint16_t eventId = 0;
  int mjd = 0;
  int hour = 0, minute = 0, second = 0;         // start, UTC
  int durHour = 0, durMinute = 0, durSecond = 0;
  uint8_t runningStatus = 4;                    // 4 = running
  bool freeCa = false;
  Bytes descriptors;                            // raw descriptor loop
};
// Short event descriptor (tag 0x4D) with raw name and text bytes.
Bytes ShortEventDescriptor(const std::string &lang, const Bytes &name, const Bytes &text);
Bytes ShortEventDescriptor(const std::string &lang, const std::string &name,
                           const std::string &text);
// EIT section (table id 0x4E present/following actual by default).
Bytes BuildEit(uint16_t serviceId, uint16_t tsid, uint16_t onid,
               const std::vector<EitEvent> &events, uint8_t tableId = 0x4E,
               uint8_t sectionNumber = 0, uint8_t version = 0);
struct SdtService {
  uint16_t serviceId;
  uint8_t serviceType = 1;  // digital television
  std::string provider;
  std::string name;
  uint8_t runningStatus = 4;
};
// SDT actual (table id 0x42).
Bytes BuildSdt(uint16_t tsid, uint16_t onid, const std::vector<SdtService> &services);

// ---------------------------------------------------------------- elementary streams
// Exp-Golomb and fixed-width bit writer (most significant bit first).
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  void Ue(uint32_t value);
  void Se(int32_t value);
  void TrailingBits();  // rbsp_stop_one_bit and alignment
  Bytes bytes;

 private:
  int used_ = 0;  // bits used in the last byte
};

// MPEG-2 video (ISO/IEC 13818-2 6.2).
Bytes Mpeg2SequenceHeader(int width = 720, int height = 576);
Bytes Mpeg2GopHeader(bool closed = true);
// pictureType 1 = I, 2 = P, 3 = B.
Bytes Mpeg2PictureHeader(int temporalRef, int pictureType);
// A slice start code (slice 1) followed by n filler bytes free of start codes.
Bytes Mpeg2Slice(size_t n, uint8_t slice = 1);

// H.264 (ITU-T H.264 7.3): a NAL unit with a 4-byte start code; emulation
// prevention is applied to the rbsp.
Bytes H264Nal(uint8_t nalType, uint8_t refIdc, const Bytes &rbsp);
Bytes H264Aud(uint8_t primaryPicType);
// A minimal valid SPS/PPS pair of the given ids.
Bytes H264Sps(uint32_t spsId = 0);
Bytes H264Pps(uint32_t ppsId = 0, uint32_t spsId = 0);
// A slice NAL: first_mb_in_slice, slice_type, pic_parameter_set_id, then n
// filler bytes. nalType 5 (IDR) or 1.
Bytes H264Slice(uint8_t nalType, uint32_t firstMb, uint32_t sliceType, uint32_t ppsId,
                size_t n);
// An SEI NAL with one user-data-unregistered payload of n bytes.
Bytes H264Sei(size_t n = 16);

// ---------------------------------------------------------------- PES
// PES header for a stream id, with PTS (and DTS when dts >= 0); pesLength 0
// for unbounded video PES packets, or -1 to compute it from esSize.
Bytes PesHeader(uint8_t streamId, int64_t pts, int64_t dts, size_t esSize, int pesLength = 0);

// ---------------------------------------------------------------- the writer
// Appends packets to an in-memory recording. Unit size 188 or 192; a 192-byte
// unit starts with a 4-byte arrival time stamp.
class Writer {
 public:
  explicit Writer(int unitSize = 188);

  int UnitSize() const { return unit_; }
  uint64_t Size() const { return data.size(); }
  uint32_t PacketCount() const { return (uint32_t)(data.size() / unit_); }
  // Packets written with a PID, as the writer counted them (not read back
  // from data, so a reader's count can be checked against it).
  uint32_t PacketsOf(uint16_t pid) const {
    auto it = packetsOf_.find(pid);
    return it == packetsOf_.end() ? 0 : it->second;
  }

  // One packet; returns the file offset of its sync byte. Payload bytes beyond
  // what fits are ignored (see BuildPacket).
  uint64_t Packet(const PacketSpec &spec, const uint8_t *payload = nullptr, size_t n = 0);
  uint64_t Packet(const PacketSpec &spec, const Bytes &payload) {
    return Packet(spec, payload.data(), payload.size());
  }
  // An adaptation-field-only packet carrying a PCR (no payload, counter kept).
  uint64_t PcrPacket(uint16_t pid, uint64_t pcrBase);
  // A null packet (PID 0x1FFF).
  uint64_t NullPacket();

  // A PSI section split over packets (pointer field 0, 0xFF stuffing).
  // Returns the offset of the first packet.
  uint64_t Section(uint16_t pid, const Bytes &section);

  // Where the bytes of one PES packet went.
  struct PesLayout {
    std::vector<uint64_t> bytePos;  // file offset of every PES byte (header included)
    size_t headerSize = 0;          // bytes of the PES header
    uint64_t firstPacket = 0;       // offset of the first packet's sync byte
  };
  // A PES packet (header + es) split over packets of pid. The first packet may
  // carry a PCR when pcrBase >= 0. Extra options apply to every packet.
  PesLayout Pes(uint16_t pid, const Bytes &header, const Bytes &es, int64_t pcrBase = -1,
                const PacketSpec &extra = PacketSpec());

  // Writes the recording to a file; false on failure.
  bool Save(const std::string &path) const;

  Bytes data;

 private:
  uint8_t NextCc(uint16_t pid);
  int unit_;
  std::map<uint16_t, uint8_t> cc_;
  std::map<uint16_t, uint32_t> packetsOf_;
  uint32_t arrival_ = 0;
};

// ---------------------------------------------------------------- whole streams
// Parameters of a small synthetic recording: PAT, PMT, PCR on the video PID,
// MPEG-2 or H.264 video with one PES per picture, optional audio PES.
struct StreamSpec {
  int unitSize = 188;
  bool h264 = false;
  bool withVideo = true;
  bool withPcr = true;
  uint16_t serviceId = 0x0101;
  uint16_t pmtPid = 0x0100;
  uint16_t videoPid = 0x0200;
  uint16_t audioPid = 0x0201;
  uint8_t audioType = 0x03;
  int pictures = 50;
  int gop = 12;
  size_t pictureBytes = 3000;  // slice bytes per picture
  double fps = 25.0;
  uint64_t startPcr = 900000;  // 90 kHz base at the first packet (10 s)
};
// Builds such a recording into w; returns the number of pictures written.
int WriteSimpleStream(Writer &w, const StreamSpec &spec);

}  // namespace tsw
