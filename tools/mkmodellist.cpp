// mkmodellist: writes a model list "FirmwareTMS.dat" for tests and demo disks.
// The models are invented; each record carries a system id, a model name, a
// system type, the number of recording slots and the recording extension.
//
//   mkmodellist OUTPUT [--model ID:TYPE:SLOTS:EXT:NAME]... [--trailer BYTES]
//
// ID is decimal or 0x-hexadecimal, EXT is "rec" or "mpg". Without --model a
// default set of invented TMS models is written. --trailer appends that many
// bytes of further data behind the records, as real lists have.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "lib/firmware/firmware.h"

namespace {

struct Model {
  unsigned id;
  int type;
  unsigned slots;
  int mpg;
  std::string name;
};

const Model kDefaults[] = {
    {0x5A01, ST_TMSS, 4, 0, "Halvard Sat 9100"},
    {0x5A02, ST_TMST, 2, 0, "Halvard Terra 9200"},
    {0x5A03, ST_TMSC, 2, 0, "Halvard Cable 9300"},
    {0x5B10, ST_TF7k7HDPVR, 2, 1, "Ostrel HD 770"},
    {0x5B20, ST_T5800, 2, 1, "Ostrel Combo 580"},
};

void PutLE16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
void PutLE32(unsigned char *p, unsigned v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

bool ParseModel(const char *arg, Model *m) {
  char ext[8] = "", name[FWDAT_REC_NAME_SIZE] = "";
  unsigned long id;
  char *p;
  id = strtoul(arg, &p, 0);
  if (*p != ':' || id > 0xFFFF) return false;
  if (sscanf(p + 1, "%d:%u:%7[a-z]:%287[^\n]", &m->type, &m->slots, ext, name) != 4) return false;
  if (strcmp(ext, "rec") != 0 && strcmp(ext, "mpg") != 0) return false;
  m->id = (unsigned)id;
  m->mpg = strcmp(ext, "mpg") == 0;
  m->name = name;
  return true;
}

int Usage() {
  fprintf(stderr, "usage: mkmodellist OUTPUT [--model ID:TYPE:SLOTS:rec|mpg:NAME]... [--trailer BYTES]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const char *out = argv[1];
  std::vector<Model> models;
  unsigned long trailer = 0;
  for (int i = 2; i < argc; i++) {
    if (strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
      Model m;
      if (!ParseModel(argv[++i], &m)) {
        fprintf(stderr, "mkmodellist: bad model '%s'\n", argv[i]);
        return 2;
      }
      models.push_back(m);
    } else if (strcmp(argv[i], "--trailer") == 0 && i + 1 < argc) {
      trailer = strtoul(argv[++i], nullptr, 0);
    } else {
      return Usage();
    }
  }
  if (models.empty()) models.assign(std::begin(kDefaults), std::end(kDefaults));

  std::vector<unsigned char> image(FWDAT_HDR_SIZE + models.size() * FWDAT_REC_SIZE + trailer, 0);
  PutLE32(&image[FWDAT_HDR_MAGIC], FWDAT_MAGIC);
  PutLE32(&image[FWDAT_HDR_COUNT], (unsigned)models.size());
  for (size_t i = 0; i < models.size(); i++) {
    unsigned char *rec = &image[FWDAT_HDR_SIZE + i * FWDAT_REC_SIZE];
    const Model &m = models[i];
    PutLE16(rec + FWDAT_REC_SYSID, m.id);
    memcpy(rec + FWDAT_REC_NAME, m.name.c_str(), m.name.size() < FWDAT_REC_NAME_SIZE ? m.name.size() : FWDAT_REC_NAME_SIZE - 1);
    PutLE32(rec + FWDAT_REC_SYSTYPE, (unsigned)m.type);
    PutLE32(rec + FWDAT_REC_RECSLOTS, m.slots);
    rec[FWDAT_REC_RECEXT] = (unsigned char)m.mpg;
  }
  for (unsigned long i = 0; i < trailer; i++) image[image.size() - trailer + i] = (unsigned char)(0xA5 ^ i);

  FILE *f = fopen(out, "wb");
  if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0) {
    perror(out);
    return 1;
  }
  return 0;
}
