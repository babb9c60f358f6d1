// Whole runs of the plug-in in boxsim over hostile disks: links out of the
// box, names that split lines, files in the places of the plug-in's own, tools
// that misbehave. Every run is framed by two checks: the sentinel folder
// outside the box root (where the hostile links point) is exactly as it was,
// entry by entry, content, size and modification time; and no recording or
// sidecar that was on the disk before the run has lost its content, unless the
// row names it as one the run may change.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/recheader/recheader.h"
#include "tests/e2e/e2e_run.h"

// One file's state in a snapshot: kind ('f' file, 'd' folder, 'l' link), size,
// modification time in nanoseconds and a content hash (files) or the link text.
struct HostileEntry {
  char kind = '?';
  long long size = 0;
  long long mtimeNs = 0;
  std::string content;  // hash of a file's bytes, a link's target
  bool operator==(const HostileEntry &o) const {
    return kind == o.kind && size == o.size && mtimeNs == o.mtimeNs && content == o.content;
  }
  bool operator!=(const HostileEntry &o) const { return !(*this == o); }
};
typedef std::map<std::string, HostileEntry> HostileSnapshot;

// Every entry below hostPath (relative names, "" for the folder itself); links
// are recorded, never followed.
HostileSnapshot SnapshotTree(const std::string &hostPath);
// Content hash of a byte string (64-bit FNV-1a as 16 hex digits).
std::string HostileHash(const std::string &data);

// What a header of a test recording says.
struct HostileInf {
  int seconds = 60;
  dword eventId = 0x0101;
  bool adCopy = false;         // written by the receiver's decrypting run
  byte crypt = CRYPT_FTA;      // crypt flag byte
  byte scanFlags = mvt_HasBeenScanned;  // already scanned: the file phase leaves it alone
  byte flags2 = 0;
};

class HostileDisk : public E2eRun {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ---- the world outside the box root
  // Host path of rel inside the sentinel folder (a sibling of the box root).
  std::string Outside(const std::string &rel = "") const;
  // A sentinel file outside, its folders made.
  void PutOutside(const std::string &rel, const std::string &data);

  // ---- hostile things on the disk
  // A symbolic link at boxPath holding target, in the place of whatever stood
  // there; the link's folders are made.
  void PutLink(const std::string &boxPath, const std::string &target);
  // A link planted just before boxsim starts (after the run helper has cleared
  // the last run's log), for places the helper would clear.
  void PlantBeforeStart(const std::string &boxPath, const std::string &target) {
    planted.push_back({boxPath, target});
  }
  void PutDir(const std::string &boxPath);
  // A small clear SD recording (the synthetic writer's), unique by tag: a
  // null packet carrying tag follows the pictures.
  static std::string Recording(const std::string &tag, int pictures = 25);
  // A header in the satellite layout of the model list this fixture installs.
  static std::string Inf(const HostileInf &h);
  // Recording with header (and nav when withNav) at the box path rec.
  void PutRecording(const std::string &rec, const HostileInf &h, bool withNav = true);

  // ---- the run
  // Files (box paths) whose content this row's run may change or remove.
  void MayChange(const std::string &boxPath) { mayChange.insert(boxPath); }
  // E2eRun::Run between the two snapshots; then checks that the sentinel
  // folder is unchanged, that every recording and sidecar below /mnt/hd (but
  // ProgramFiles and tmp) still has its content somewhere on the disk unless
  // MayChange named it, and that no sanitizer reported anything. Returns
  // boxsim's exit status.
  int RunHostile(const std::string &script = "", const std::vector<std::string> &options = {});

  // Log lines (without time stamps) that contain text.
  std::vector<std::string> LogWith(const std::string &text) const;
  // The whole content of a host file outside or inside the box.
  static std::string ReadHost(const std::string &hostPath);

  void BeforeBoxsimStarts() override;

  std::string outside;  // host path of the sentinel folder
  std::set<std::string> mayChange;
  std::vector<std::pair<std::string, std::string>> planted;
};
