// Synthetic transport-stream writer: builds exact packets, sections, PES
// packets and video elementary-stream pieces for tests that need a precise
// byte layout.
#include "tests/support/tswriter.h"
#include "tools/common/sectioncrc.h"

#include <stdio.h>
#include <string.h>

namespace tsw {

uint32_t Crc32Mpeg(const uint8_t *data, size_t n) { return SectionCrc32(data, n); }

// Packs the two lowest decimal digits, one per nibble: 59 becomes 0x59, and the hundreds of 123
// are dropped to give 0x23.
uint8_t ToBcd(int v) { return (uint8_t)(((v / 10) % 10) << 4 | (v % 10)); }

int MjdFromDate(int year, int month, int day) {
  // Days from 1970-01-01 (civil calendar), plus the MJD of that day.
  int y = year - (month <= 2);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  // With months counted from March as 0, the term (153 * m + 2) / 5 gives the days before month m:
  // 0, 31, 61, 92 and so on. For 1970-01-01 the day of the year is 306 and the final result 40587.
  int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 40587;
}

// Lays out one packet and returns how many payload bytes went in, which can be fewer than n. The
// caller has to send the rest in further packets.
size_t BuildPacket(const PacketSpec &spec, int cc, const uint8_t *payload, size_t n,
                   uint8_t out[188]) {
  // Filling with 0xFF first means that stuffing needs no code of its own: whatever is not
  // overwritten below is already stuffing.
  memset(out, 0xFF, 188);
  out[0] = 0x47;
  out[1] = (uint8_t)((spec.tei ? 0x80 : 0) | (spec.pusi ? 0x40 : 0) | ((spec.pid >> 8) & 0x1F));
  out[2] = (uint8_t)spec.pid;
  if (!spec.payload) n = 0;
  int afLen = spec.afLength;
  size_t afMin = spec.hasPcr ? 7 : (spec.afFlags ? 1 : 0);  // flags byte + PCR
  bool needAf = afLen >= 0 || spec.hasPcr || spec.afFlags || !spec.payload;
  // A negative length asks for one to be worked out here. A length given by the caller is taken as
  // it is, so tests can build odd layouts.
  if (afLen < 0) {
    if (!spec.payload) {
      // Without payload the field fills the packet: 4 header bytes, the length byte and 183 more.
      afLen = 183;
    } else {
      size_t want = n < 184 ? 184 - n : 0;  // stuffing needed
      if (want > 0 || afMin > 0) {
        needAf = true;
        // The length byte itself takes one byte of the stuffing. For n = 100, 84 bytes are to be
        // filled, so the length is 83 and the payload starts at 88. For n = 183 the length is 0
        // and the length byte alone fills the gap.
        size_t al = want > 0 ? want - 1 : 0;
        // A PCR needs its 7 bytes even when the payload would fill the packet: with n = 184 the
        // field takes 8 bytes and 176 payload bytes fit.
        if (al < afMin) al = afMin;
        if (al > 183) al = 183;
        afLen = (int)al;
      }
    }
  }
  uint8_t afc = (uint8_t)((needAf ? 0x20 : 0) | (spec.payload ? 0x10 : 0));
  out[3] = (uint8_t)((spec.scrambling & 3) << 6 | afc | (cc & 0x0F));
  size_t pos = 4;
  if (needAf) {
    out[4] = (uint8_t)afLen;
    pos = 5;
    if (afLen > 0) {
      out[5] = (uint8_t)(spec.afFlags | (spec.hasPcr ? 0x10 : 0));
      pos = 6;
      if (spec.hasPcr && afLen >= 7) {
        // The 33-bit base covers four bytes and the top bit of the fifth. Six reserved one bits
        // follow, then the 9-bit extension.
        uint64_t b = spec.pcrBase & 0x1FFFFFFFFull;
        out[6] = (uint8_t)(b >> 25);
        out[7] = (uint8_t)(b >> 17);
        out[8] = (uint8_t)(b >> 9);
        out[9] = (uint8_t)(b >> 1);
        out[10] = (uint8_t)((b & 1) << 7 | 0x7E | ((spec.pcrExt >> 8) & 1));
        out[11] = (uint8_t)spec.pcrExt;
        pos = 12;
      }
    }
    size_t afEnd = 5 + (size_t)afLen;
    // Limits the start of the payload to the packet's end, so that an oversized explicit length
    // leaves no room instead of a position outside the buffer.
    pos = afEnd > 188 ? 188 : afEnd;  // stuffing bytes stay 0xFF
  }
  size_t space = pos < 188 ? 188 - pos : 0;
  size_t used = n < space ? n : space;
  if (used > 0) memcpy(out + pos, payload, used);
  return used;
}

// ---------------------------------------------------------------- sections

static void FinishSection(Bytes &s) {
  // For a PAT with one program the section has 12 bytes here, so the length is 12 + 4 - 3 = 13.
  size_t len = s.size() + 4 - 3;  // after section_length, CRC included
  s[1] = (uint8_t)((s[1] & 0xF0) | ((len >> 8) & 0x0F));
  s[2] = (uint8_t)len;
  // The checksum covers the length bytes as well, so they have to be filled in before this call.
  uint32_t crc = Crc32Mpeg(s.data(), s.size());
  s.push_back((uint8_t)(crc >> 24));
  s.push_back((uint8_t)(crc >> 16));
  s.push_back((uint8_t)(crc >> 8));
  s.push_back((uint8_t)crc);
}

static void Put16(Bytes &s, unsigned v) {
  s.push_back((uint8_t)(v >> 8));
  s.push_back((uint8_t)v);
}

Bytes BuildPat(uint16_t tsid, const std::vector<std::pair<uint16_t, uint16_t>> &programs) {
  // The zero length bits are placeholders until FinishSection fills them in; it keeps the upper
  // four flag bits of the second byte.
  Bytes s = {0x00, 0xB0, 0x00};
  Put16(s, tsid);
  s.insert(s.end(), {0xC1, 0x00, 0x00});
  for (auto &p : programs) {
    Put16(s, p.first);
    // The three reserved bits above the 13-bit PID are set to ones.
    Put16(s, 0xE000 | p.second);
  }
  FinishSection(s);
  return s;
}

Bytes BuildPmt(uint16_t program, uint16_t pcrPid, const std::vector<PmtStream> &streams,
               const Bytes &programInfo) {
  Bytes s = {0x02, 0xB0, 0x00};
  Put16(s, program);
  s.insert(s.end(), {0xC1, 0x00, 0x00});
  Put16(s, 0xE000 | pcrPid);
  // The two descriptor lengths of this table are 12 bits wide, below four reserved ones. Each
  // counts bytes, not descriptors.
  Put16(s, 0xF000 | programInfo.size());
  s.insert(s.end(), programInfo.begin(), programInfo.end());
  for (auto &st : streams) {
    s.push_back(st.type);
    Put16(s, 0xE000 | st.pid);
    Put16(s, 0xF000 | st.esInfo.size());
    s.insert(s.end(), st.esInfo.begin(), st.esInfo.end());
  }
  FinishSection(s);
  return s;
}

Bytes ShortEventDescriptor(const std::string &lang, const Bytes &name, const Bytes &text) {
  Bytes d = {0x4D, 0};
  // The language code takes exactly three bytes: a shorter one is padded with spaces, a longer one
  // cut.
  for (int i = 0; i < 3; i++) d.push_back(i < (int)lang.size() ? (uint8_t)lang[i] : ' ');
  d.push_back((uint8_t)name.size());
  d.insert(d.end(), name.begin(), name.end());
  d.push_back((uint8_t)text.size());
  d.insert(d.end(), text.begin(), text.end());
  // The length leaves out the tag and itself. A three-letter name with an empty text makes 10
  // bytes in all, so 8 is stored.
  d[1] = (uint8_t)(d.size() - 2);
  return d;
}

Bytes ShortEventDescriptor(const std::string &lang, const std::string &name,
                           const std::string &text) {
  return ShortEventDescriptor(lang, Bytes(name.begin(), name.end()), Bytes(text.begin(), text.end()));
}

Bytes BuildEit(uint16_t serviceId, uint16_t tsid, uint16_t onid,
               const std::vector<EitEvent> &events, uint8_t tableId, uint8_t sectionNumber,
               uint8_t version) {
  Bytes s = {tableId, 0xF0, 0x00};
  Put16(s, serviceId);
  // The version sits in bits 1 to 5, between the reserved ones and the current flag: version 3
  // gives 0xC7.
  s.push_back((uint8_t)(0xC1 | (version & 0x1F) << 1));
  s.push_back(sectionNumber);
  s.push_back(1);  // last_section_number
  Put16(s, tsid);
  Put16(s, onid);
  s.push_back(1);         // segment_last_section_number
  s.push_back(tableId);   // last_table_id
  for (auto &e : events) {
    Put16(s, e.eventId);
    Put16(s, (unsigned)e.mjd);
    s.push_back(ToBcd(e.hour));
    s.push_back(ToBcd(e.minute));
    s.push_back(ToBcd(e.second));
    s.push_back(ToBcd(e.durHour));
    s.push_back(ToBcd(e.durMinute));
    s.push_back(ToBcd(e.durSecond));
    unsigned loop = (unsigned)e.descriptors.size();
    // Three bits of running status, one of scrambling and twelve of length share this word: status
    // 4, unscrambled, with 20 descriptor bytes gives 0x8014.
    Put16(s, (unsigned)(e.runningStatus & 7) << 13 | (e.freeCa ? 0x1000 : 0) | (loop & 0x0FFF));
    s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
  }
  FinishSection(s);
  return s;
}

Bytes BuildSdt(uint16_t tsid, uint16_t onid, const std::vector<SdtService> &services) {
  Bytes s = {0x42, 0xF0, 0x00};
  Put16(s, tsid);
  s.insert(s.end(), {0xC1, 0x00, 0x00});
  Put16(s, onid);
  s.push_back(0xFF);
  for (auto &sv : services) {
    Bytes d = {0x48, 0, sv.serviceType, (uint8_t)sv.provider.size()};
    d.insert(d.end(), sv.provider.begin(), sv.provider.end());
    d.push_back((uint8_t)sv.name.size());
    d.insert(d.end(), sv.name.begin(), sv.name.end());
    // Patched once both names are in, as the length depends on them; the loop length below then
    // counts the whole descriptor with its two leading bytes.
    d[1] = (uint8_t)(d.size() - 2);
    Put16(s, sv.serviceId);
    s.push_back(0xFC);  // no EIT schedule / present-following flags
    Put16(s, (unsigned)(sv.runningStatus & 7) << 13 | (d.size() & 0x0FFF));
    s.insert(s.end(), d.begin(), d.end());
  }
  FinishSection(s);
  return s;
}

// ---------------------------------------------------------------- bits

void BitWriter::Put(uint32_t value, int bits) {
  // Writes the highest bit first. used_ is the number of bits taken in the last byte, and 0 makes
  // the next bit open a new one. Put(5, 3) on an empty writer gives 0xA0.
  for (int i = bits - 1; i >= 0; i--) {
    if (used_ == 0) bytes.push_back(0);
    if ((value >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> used_);
    used_ = (used_ + 1) & 7;
  }
}

void BitWriter::Ue(uint32_t value) {
  // Exp-Golomb code: value + 1 in binary, preceded by as many zeros as it has bits after the
  // first. For 3 this is 4, written 00100. The 64-bit type keeps the addition from wrapping at the
  // largest value.
  uint64_t v = (uint64_t)value + 1;
  int len = 0;
  while ((v >> len) > 1) len++;
  Put(0, len);
  for (int i = len; i >= 0; i--) Put((uint32_t)((v >> i) & 1), 1);
}

void BitWriter::Se(int32_t value) {
  // Signed values alternate around zero: 0, 1, -1, 2, -2 map to 0, 1, 2, 3, 4.
  Ue(value > 0 ? (uint32_t)(2 * value - 1) : (uint32_t)(-2 * (int64_t)value));
}

void BitWriter::TrailingBits() {
  // The stop bit is written even when the data already ends on a byte boundary, which then adds a
  // whole byte 0x80.
  Put(1, 1);
  while (used_ != 0) Put(0, 1);
}

// ---------------------------------------------------------------- MPEG-2 video

Bytes Mpeg2SequenceHeader(int width, int height) {
  Bytes b = {0x00, 0x00, 0x01, 0xB3};
  // The fields below add up to 64 bits, so the header ends on a byte boundary without padding.
  BitWriter w;
  w.Put((uint32_t)width, 12);
  w.Put((uint32_t)height, 12);
  w.Put(2, 4);       // aspect ratio 4:3
  w.Put(3, 4);       // 25 fps
  w.Put(15000, 18);  // bit rate / 400
  w.Put(1, 1);       // marker
  w.Put(112, 10);    // vbv buffer size
  w.Put(0, 1);       // constrained parameters
  w.Put(0, 1);       // no intra matrix
  w.Put(0, 1);       // no non-intra matrix
  b.insert(b.end(), w.bytes.begin(), w.bytes.end());
  return b;
}

Bytes Mpeg2GopHeader(bool closed) {
  Bytes b = {0x00, 0x00, 0x01, 0xB8};
  BitWriter w;
  w.Put(0, 25);  // time code
  w.Put(closed ? 1 : 0, 1);
  w.Put(0, 1);   // broken link
  w.Put(0, 5);
  b.insert(b.end(), w.bytes.begin(), w.bytes.end());
  return b;
}

Bytes Mpeg2PictureHeader(int temporalRef, int pictureType) {
  Bytes b = {0x00, 0x00, 0x01, 0x00};
  BitWriter w;
  w.Put((uint32_t)temporalRef & 0x3FF, 10);
  w.Put((uint32_t)pictureType & 7, 3);
  w.Put(0xFFFF, 16);  // vbv delay
  if (pictureType == 2 || pictureType == 3) w.Put(0x0, 4);  // full_pel / f_code
  if (pictureType == 3) w.Put(0x0, 4);
  w.Put(0, 1);  // extra_bit_picture
  while (w.bytes.size() < 4) w.Put(0, 8);
  b.insert(b.end(), w.bytes.begin(), w.bytes.end());
  return b;
}

// Filler that never forms 00 00 01.
static void Filler(Bytes &b, size_t n, uint8_t seed) {
  // Values run from 0x11 to 0xF0. As no byte is zero, H264Nal has no escape bytes to add inside
  // the filler either.
  for (size_t i = 0; i < n; i++) b.push_back((uint8_t)(0x11 + ((i + seed) * 7) % 0xE0));
}

Bytes Mpeg2Slice(size_t n, uint8_t slice) {
  Bytes b = {0x00, 0x00, 0x01, slice};
  Filler(b, n, slice);
  return b;
}

// ---------------------------------------------------------------- H.264

Bytes H264Nal(uint8_t nalType, uint8_t refIdc, const Bytes &rbsp) {
  Bytes b = {0x00, 0x00, 0x00, 0x01, (uint8_t)((refIdc & 3) << 5 | (nalType & 0x1F))};
  int zeros = 0;
  for (uint8_t c : rbsp) {
    // After two zero bytes a value of 0 to 3 would look like a start code or an escape, so 0x03
    // goes in between: 00 00 01 becomes 00 00 03 01. The count restarts after it, and the current
    // byte is counted afresh.
    if (zeros >= 2 && c <= 3) {
      b.push_back(0x03);
      zeros = 0;
    }
    b.push_back(c);
    zeros = c == 0 ? zeros + 1 : 0;
  }
  return b;
}

Bytes H264Aud(uint8_t primaryPicType) {
  BitWriter w;
  // Three type bits, the stop bit and four zeros make one byte: type 0 gives 0x10, type 1 gives
  // 0x30.
  w.Put(primaryPicType & 7, 3);
  w.TrailingBits();
  return H264Nal(9, 0, w.bytes);
}

Bytes H264Sps(uint32_t spsId) {
  BitWriter w;
  w.Put(77, 8);  // main profile
  w.Put(0x40, 8);
  w.Put(40, 8);  // level 4.0
  w.Ue(spsId);
  // Zero means a 4-bit frame_num, which H264Slice relies on when it writes that field; the two
  // have to change together.
  w.Ue(0);       // log2_max_frame_num_minus4
  w.Ue(0);       // pic_order_cnt_type
  w.Ue(0);       // log2_max_pic_order_cnt_lsb_minus4
  w.Ue(1);       // max_num_ref_frames
  w.Put(0, 1);   // gaps
  w.Ue(119);     // pic_width_in_mbs_minus1 (1920)
  // 68 rows of 16 lines make 1088. Cropping is off below, so the stream declares 1088 lines and
  // not 1080.
  w.Ue(67);      // pic_height_in_map_units_minus1 (1088)
  w.Put(1, 1);   // frame_mbs_only
  w.Put(1, 1);   // direct_8x8_inference
  w.Put(0, 1);   // cropping
  w.Put(0, 1);   // vui
  w.TrailingBits();
  return H264Nal(7, 3, w.bytes);
}

Bytes H264Pps(uint32_t ppsId, uint32_t spsId) {
  BitWriter w;
  w.Ue(ppsId);
  w.Ue(spsId);
  w.Put(0, 1);  // entropy_coding_mode
  w.Put(0, 1);  // bottom_field_pic_order
  w.Ue(0);      // num_slice_groups_minus1
  w.Ue(0);
  w.Ue(0);
  w.Put(0, 1);
  w.Put(0, 2);
  w.Se(0);
  w.Se(0);
  w.Se(0);
  w.Put(1, 1);
  w.Put(0, 1);
  w.Put(0, 1);
  w.TrailingBits();
  return H264Nal(8, 3, w.bytes);
}

Bytes H264Slice(uint8_t nalType, uint32_t firstMb, uint32_t sliceType, uint32_t ppsId, size_t n) {
  BitWriter w;
  w.Ue(firstMb);
  w.Ue(sliceType);
  w.Ue(ppsId);
  // Ones then pad the header until a fourth byte is begun. For macroblock 0, type 7 and parameter
  // set 0 the fields take 13 bits and the result is 88 87 FF 80; the filler follows on a byte
  // boundary.
  w.Put(0, 4);  // frame_num
  while (w.bytes.size() < 4) w.Put(1, 1);
  Bytes rbsp = w.bytes;
  Filler(rbsp, n, (uint8_t)sliceType);
  return H264Nal(nalType, nalType == 5 ? 3 : 2, rbsp);
}

Bytes H264Sei(size_t n) {
  Bytes rbsp = {5};  // user_data_unregistered
  // This payload type begins with a 16-byte identifier, so smaller sizes are raised to 16.
  size_t size = n < 16 ? 16 : n;
  size_t s = size;
  // The size is coded as a run of 0xFF bytes, each worth 255, and a last byte below 255: 300
  // becomes FF 2D, and 255 becomes FF 00.
  while (s >= 255) {
    rbsp.push_back(0xFF);
    s -= 255;
  }
  rbsp.push_back((uint8_t)s);
  Filler(rbsp, size, 3);
  rbsp.push_back(0x80);
  return H264Nal(6, 0, rbsp);
}

// ---------------------------------------------------------------- PES

static void PutTs(Bytes &b, uint8_t prefix, uint64_t ts) {
  // Spreads the 33-bit time stamp over five bytes as 3, 15 and 15 bits, each group closed by a
  // marker bit. With prefix 2, 90000 becomes 21 00 05 BF 21.
  b.push_back((uint8_t)(prefix << 4 | ((ts >> 29) & 0x0E) | 1));
  b.push_back((uint8_t)(ts >> 22));
  b.push_back((uint8_t)(((ts >> 14) & 0xFE) | 1));
  b.push_back((uint8_t)(ts >> 7));
  b.push_back((uint8_t)(((ts << 1) & 0xFE) | 1));
}

Bytes PesHeader(uint8_t streamId, int64_t pts, int64_t dts, size_t esSize, int pesLength) {
  Bytes b = {0x00, 0x00, 0x01, streamId, 0, 0, 0x80, 0, 0};
  uint8_t flags = 0;
  Bytes opt;
  // A negative time stamp means none. The dts is written only along with a pts, and the prefix 3
  // then announces the pair.
  if (pts >= 0) {
    flags |= 0x80;
    PutTs(opt, dts >= 0 ? 3 : 2, (uint64_t)pts);
    if (dts >= 0) {
      flags |= 0x40;
      PutTs(opt, 1, (uint64_t)dts);
    }
  }
  b[7] = flags;
  b[8] = (uint8_t)opt.size();
  b.insert(b.end(), opt.begin(), opt.end());
  // The length counts what follows its own field. A header with a pts has 14 bytes, so with 400
  // bytes of data it is 14 - 6 + 400 = 408.
  size_t len = pesLength >= 0 ? (size_t)pesLength : b.size() - 6 + esSize;
  // The field has 16 bits; zero stands for an unbounded packet, which transport streams permit for
  // video.
  if (len > 0xFFFF) len = 0;
  b[4] = (uint8_t)(len >> 8);
  b[5] = (uint8_t)len;
  return b;
}

// ---------------------------------------------------------------- writer

Writer::Writer(int unitSize) : unit_(unitSize == 192 ? 192 : 188) {}

uint8_t Writer::NextCc(uint16_t pid) {
  auto it = cc_.find(pid);
  // Each PID counts by itself, from 0 up to 15 and round to 0 again.
  uint8_t cc = it == cc_.end() ? 0 : (uint8_t)((it->second + 1) & 0x0F);
  cc_[pid] = cc;
  return cc;
}

uint64_t Writer::Packet(const PacketSpec &spec, const uint8_t *payload, size_t n) {
  uint64_t at = data.size();
  if (unit_ == 192) {
    arrival_ += 1000;
    data.push_back((uint8_t)(arrival_ >> 24 & 0x3F));
    data.push_back((uint8_t)(arrival_ >> 16));
    data.push_back((uint8_t)(arrival_ >> 8));
    data.push_back((uint8_t)arrival_);
    // The returned offset points at the sync byte in both unit sizes, past the 4-byte prefix where
    // there is one.
    at += 4;
  }
  int cc;
  if (spec.cc >= 0) {
    cc = spec.cc & 0x0F;
    // A forced counter is remembered, so automatic counting goes on from it: after 5 the next
    // payload packet gets 6.
    cc_[spec.pid] = (uint8_t)cc;
  } else if (!spec.payload) {
    auto it = cc_.find(spec.pid);
    cc = it == cc_.end() ? 0 : it->second;  // no payload: the counter does not advance
  } else {
    cc = NextCc(spec.pid);
  }
  uint8_t pkt[188];
  BuildPacket(spec, cc, payload, n, pkt);
  data.insert(data.end(), pkt, pkt + 188);
  packetsOf_[spec.pid]++;
  return at;
}

uint64_t Writer::PcrPacket(uint16_t pid, uint64_t pcrBase) {
  PacketSpec s;
  s.pid = pid;
  s.payload = false;
  s.hasPcr = true;
  s.pcrBase = pcrBase;
  return Packet(s);
}

uint64_t Writer::NullPacket() {
  PacketSpec s;
  s.pid = 0x1FFF;
  uint8_t zero[184] = {0};
  return Packet(s, zero, sizeof zero);
}

uint64_t Writer::Section(uint16_t pid, const Bytes &section) {
  Bytes payload;
  payload.push_back(0);  // pointer field
  payload.insert(payload.end(), section.begin(), section.end());
  // Stuff the last packet with 0xFF (sections never use adaptation stuffing).
  size_t total = (payload.size() + 183) / 184 * 184;
  // Filling up to whole 184-byte blocks makes BuildPacket add no adaptation field. A 12-byte
  // section with its pointer field makes 13 bytes and is padded to one packet.
  payload.resize(total, 0xFF);
  uint64_t first = 0;
  for (size_t off = 0; off < payload.size(); off += 184) {
    PacketSpec s;
    s.pid = pid;
    s.pusi = off == 0;
    uint64_t at = Packet(s, payload.data() + off, 184);
    if (off == 0) first = at;
  }
  return first;
}

Writer::PesLayout Writer::Pes(uint16_t pid, const Bytes &header, const Bytes &es,
                              int64_t pcrBase, const PacketSpec &extra) {
  PesLayout lay;
  Bytes all = header;
  all.insert(all.end(), es.begin(), es.end());
  lay.headerSize = header.size();
  // bytePos gives the offset in data for each byte of header and elementary stream together, so
  // stream byte k is found at index headerSize + k.
  lay.bytePos.resize(all.size());
  size_t off = 0;
  bool first = true;
  // The second condition produces one packet even when header and stream are both empty.
  while (off < all.size() || first) {
    // The extra options apply to each packet of the PES, except for the PID and the start flag,
    // which are set here.
    PacketSpec s = extra;
    s.pid = pid;
    s.pusi = first;
    if (first && pcrBase >= 0) {
      s.hasPcr = true;
      s.pcrBase = (uint64_t)pcrBase;
    }
    uint8_t pkt[188];
    size_t n = all.size() - off;
    // A trial build that tells how many bytes fit. Packet builds it again with the real continuity
    // counter, which has no influence on the layout.
    size_t used = BuildPacket(s, 0, all.data() + off, n, pkt);
    size_t payloadAt = 188 - used;  // payload always ends the packet
    uint64_t at = Packet(s, all.data() + off, n);
    if (first) lay.firstPacket = at;
    for (size_t j = 0; j < used; j++) lay.bytePos[off + j] = at + payloadAt + j;
    off += used;
    first = false;
    if (used == 0) break;  // a packet without room (hostile options)
  }
  return lay;
}

bool Writer::Save(const std::string &path) const {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // The file is closed first, so a failed write does not leak it, and an error while flushing
  // still counts as failure.
  return fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------- whole streams

int WriteSimpleStream(Writer &w, const StreamSpec &spec) {
  Bytes pat = BuildPat(1, {{spec.serviceId, spec.pmtPid}});
  std::vector<PmtStream> streams;
  if (spec.withVideo) streams.push_back({(uint8_t)(spec.h264 ? 0x1B : 0x02), spec.videoPid, {}});
  streams.push_back({spec.audioType, spec.audioPid, {}});
  uint16_t pcrPid = spec.withVideo ? spec.videoPid : spec.audioPid;
  // PID 0x1FFF in the PMT declares that the programme has no PCR.
  if (!spec.withPcr) pcrPid = 0x1FFF;
  Bytes pmt = BuildPmt(spec.serviceId, pcrPid, streams);
  // One picture's duration in 90 kHz ticks with the fraction dropped: 3600 at 25 pictures per
  // second.
  uint64_t frame90k = (uint64_t)(90000.0 / spec.fps);
  int written = 0;
  for (int i = 0; i < spec.pictures; i++) {
    // Tables are repeated before each group of pictures, so that reading can begin at any group.
    // The group size must not be zero.
    if (i % spec.gop == 0) {
      w.Section(0, pat);
      w.Section(spec.pmtPid, pmt);
    }
    uint64_t pcr = spec.startPcr + (uint64_t)i * frame90k;
    int64_t pcrArg = spec.withPcr ? (int64_t)pcr : -1;
    // Presentation lies 45000 ticks, half a second, after the clock value sent with the picture.
    int64_t pts = (int64_t)(pcr + 45000);
    if (spec.withVideo) {
      Bytes es;
      bool intra = i % spec.gop == 0;
      if (spec.h264) {
        Bytes aud = H264Aud(intra ? 0 : 1);
        es.insert(es.end(), aud.begin(), aud.end());
        if (intra) {
          Bytes sps = H264Sps(), pps = H264Pps();
          es.insert(es.end(), sps.begin(), sps.end());
          es.insert(es.end(), pps.begin(), pps.end());
        }
        Bytes sei = H264Sei();
        es.insert(es.end(), sei.begin(), sei.end());
        // An intra picture is an IDR slice of type 7 (I), the others are type 5 (P). There are no
        // B pictures, so coding and display order agree and a pts is enough.
        Bytes sl = H264Slice(intra ? 5 : 1, 0, intra ? 7 : 5, 0, spec.pictureBytes);
        es.insert(es.end(), sl.begin(), sl.end());
      } else {
        if (intra) {
          Bytes sh = Mpeg2SequenceHeader(), gh = Mpeg2GopHeader();
          es.insert(es.end(), sh.begin(), sh.end());
          es.insert(es.end(), gh.begin(), gh.end());
        }
        Bytes ph = Mpeg2PictureHeader(i % spec.gop, intra ? 1 : 2);
        es.insert(es.end(), ph.begin(), ph.end());
        Bytes sl = Mpeg2Slice(spec.pictureBytes);
        es.insert(es.end(), sl.begin(), sl.end());
      }
      // Video passes an explicit length of 0, while the audio below passes -1 to have its length
      // computed.
      w.Pes(spec.videoPid, PesHeader(0xE0, pts, -1, es.size(), 0), es, pcrArg);
      written++;
    } else if (spec.withPcr) {
      // Without video the clock travels in packets of its own on the audio PID, which the PMT
      // names for it.
      w.PcrPacket(spec.audioPid, pcr);
    }
    Bytes audio(400, 0x55);
    PacketSpec none;
    w.Pes(spec.audioPid, PesHeader(0xC0, pts, -1, audio.size(), -1), audio, -1, none);
  }
  // Counts video pictures, so an audio-only stream returns 0.
  return written;
}

}  // namespace tsw
