// Folders, snapshots and runs of the disk-repair command for the tests.
#include "tests/e2e_repair/repair_run.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "sim/runlog.h"
#include "tests/support/boxhost.h"

namespace {

// Longest a run may take before the test gives up on it.
constexpr int kRunSeconds = 900;

// Folds one byte at a time by xor and multiply, wrapping modulo 2^64, so the order of the bytes
// counts as well as their values. The loop variable is unsigned so that a byte such as 0xE9 enters
// as 233 and not as a negative number that would flip the high bits.
uint64_t Fnv(const std::string &s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Fills out depth first, keyed by the path below root. The root itself gets no entry, and a folder
// that cannot be opened adds nothing below its own entry.
void Walk(const std::string &root, const std::string &rel, Tree *out) {
  const std::string path = rel.empty() ? root : root + "/" + rel;
  DIR *d = opendir(path.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    const std::string r = rel.empty() ? e->d_name : rel + "/" + e->d_name;
    const std::string p = root + "/" + r;
    struct stat st;
    // lstat keeps a link a link: one that leads to a folder is recorded with its target and not
    // entered, so a link back to the disk cannot make the walk endless.
    if (lstat(p.c_str(), &st) != 0) continue;
    TreeEntry t;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.size = st.st_size;
    // The seconds are widened to 64 bits before the multiplication. Nanoseconds let a rewrite
    // within the same second show.
    t.mtimeNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    t.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      t.type = 'd';
      (*out)[r] = t;
      Walk(root, r, out);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      t.type = 'l';
      char target[4096];
      // readlink does not terminate what it writes, so the target is taken by the length returned.
      ssize_t n = readlink(p.c_str(), target, sizeof target);
      if (n > 0) t.target.assign(target, (size_t)n);
    } else if (S_ISREG(st.st_mode)) {
      t.type = 'f';
      const std::string data = ReadText(p);
      t.hash = Fnv(data);
      t.head = data.substr(0, 64);
      if (data.size() <= 4096) t.content = data;
    } else {
      t.type = 'o';
    }
    (*out)[r] = t;
  }
  closedir(d);
}

// Does one read of at most 64 KiB, so callers poll first and call again while open stays true. End
// of file or a real error clears open; EINTR and EAGAIN leave it set for the next round.
void ReadAll(int fd, std::string *into, bool *open) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0)
    into->append(buf, (size_t)n);
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    *open = false;
}

// Puts the fixed options first and args after them, so a disk folder given last stays last. Going
// through /bin/sh, the script needs no execute permission.
std::vector<std::string> CommandLine(const std::vector<std::string> &args) {
  std::vector<std::string> cmd = {"/bin/sh", REPAIR_SCRIPT, "--no-build", "--build", REPAIR_BUILD_DIR,
                                  "--boxsim", BOXSIM_PATH, "--plugin", MORVANTIDE_TAP_PATH,
                                  "--language-file", std::string(MORVANTIDE_BIN_DIR) + "/Morvantide.lng"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

// Runs in the forked child. putenv keeps the pointer it is given, hence the strdup, and a later
// setting of the same name replaces an earlier one. If execv fails, _exit leaves without flushing
// output buffers copied from the parent or running its exit handlers.
[[noreturn]] void Exec(const std::vector<std::string> &cmd, const std::vector<std::string> &env) {
  for (const std::string &e : env) putenv(strdup(e.c_str()));
  std::vector<char *> argv;
  for (const std::string &a : cmd) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Reaps the child even after killing it, so no zombie stays behind. A timeout gives -1, the same
// as a run that never started; a death by SIGINT gives 128 + 2 = 130.
int Wait(pid_t pid, bool timedOut) {
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// The result of mkdir is ignored because the base usually exists already. mkdtemp writes the
// chosen name into its argument, so it gets a writable, terminated copy; if it fails, path_ stays
// empty.
TestFolder::TestFolder() {
  std::string base = std::string(MORVANTIDE_BUILD_DIR) + "/tmp-repair";
  mkdir(base.c_str(), 0777);
  std::string tmpl = base + "/run-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TestFolder::~TestFolder() {
  if (path_.empty() || getenv("MORVANTIDE_KEEP_BOXROOT")) return;
  // Folders a test made read-only must let their files go.
  std::string cmd = "chmod -R u+w '" + path_ + "' 2>/dev/null";
  // The result is read but not acted on: RemoveTree gets its try either way.
  if (system(cmd.c_str()) != 0) {
  }
  RemoveTree(path_);
}

// A missing folder and an empty one both give an empty tree.
Tree Snapshot(const std::string &folder) {
  Tree t;
  Walk(folder, "", &t);
  return t;
}

// Pairs up moves first, then sorts the remaining paths. Film.rec renamed to A.rec is thus one
// entry in moved and appears in neither added nor removed.
TreeChanges Compare(const Tree &before, const Tree &after) {
  TreeChanges c;
  std::map<std::string, bool> movedFrom, movedTo;
  // An inode number freed by a deletion can be given to a new file, so the size and first bytes
  // must agree too. Files shorter than four bytes are compared over what they have.
  auto same = [](const TreeEntry &a, const TreeEntry &b) {
    const size_t n = a.head.size() < 4 ? a.head.size() : 4;
    return a.type == 'f' && b.type == 'f' && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.head.compare(0, n, b.head, 0, n) == 0;
  };
  for (const auto &a : after) {
    auto b = before.find(a.first);
    if (b != before.end() && b->second.ino == a.second.ino) continue;
    for (const auto &o : before) {
      if (movedFrom.count(o.first) || !same(o.second, a.second)) continue;
      auto still = after.find(o.first);
      // The old path still holds this inode, so the new path is a second hard link and not a move;
      // it ends up in added.
      if (still != after.end() && still->second.ino == o.second.ino) continue;
      c.moved.push_back({o.first, a.first});
      movedFrom[o.first] = movedTo[a.first] = true;
      break;
    }
  }
  for (const auto &a : after) {
    if (movedTo.count(a.first)) continue;
    auto b = before.find(a.first);
    // A file replaced by one with the same bytes is not changed, only retimed if its time differs.
    // Folders are left out of both lists, since their size and time follow from what is put in
    // them or taken out.
    if (b == before.end()) {
      c.added.push_back(a.first);
    } else if (a.second.type != 'd' && (b->second.type != a.second.type || b->second.hash != a.second.hash ||
                                        b->second.size != a.second.size || b->second.target != a.second.target)) {
      c.changed.push_back(a.first);
    } else if (a.second.type != 'd' && b->second.mtimeNs != a.second.mtimeNs) {
      c.retimed.push_back(a.first);
    }
  }
  for (const auto &b : before)
    if (!movedFrom.count(b.first) && !after.count(b.first)) c.removed.push_back(b.first);
  return c;
}

RepairResult RunRepair(const std::vector<std::string> &args, bool terminal,
                       const std::vector<std::string> &env, const std::string &interruptAt) {
  RepairResult r;
  const std::vector<std::string> cmd = CommandLine(args);
  const time_t deadline = time(nullptr) + kRunSeconds;
  bool timedOut = false;
  if (terminal) {
    int master = -1;
    struct winsize ws = {};
    ws.ws_row = 40;
    ws.ws_col = 100;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
      std::vector<std::string> e = env;
      e.push_back("TERM=xterm");
      Exec(cmd, e);
    }
    bool open = true;
    // The clock is read only while the stream is open, so a run that has ended is not marked as
    // timed out. The one-second poll keeps a silent run from outlasting the deadline by much.
    while (open && !(timedOut = time(nullptr) > deadline)) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1000) > 0) ReadAll(master, &r.out, &open);  // EIO once the child is gone
    }
    close(master);
    r.status = Wait(pid, timedOut);
    return r;
  }
  int out[2], err[2];
  if (pipe(out) != 0) return r;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    int null = open("/dev/null", O_RDONLY);
    // Input comes from /dev/null, so a command that asks a question meets end of file instead of
    // waiting for the tester's keyboard.
    if (null >= 0) dup2(null, 0);
    Exec(cmd, env);
  }
  // The parent must drop its write ends, or the reads below would never see end of file and the
  // loop would last until the deadline.
  close(out[1]);
  close(err[1]);
  bool outOpen = pid > 0, errOpen = pid > 0, interrupted = false;
  while ((outOpen || errOpen) && !(timedOut = time(nullptr) > deadline)) {
    // Both pipes are watched together, since a child blocked on a full error pipe would never
    // finish its output. A descriptor of -1 makes poll skip a stream that has ended.
    pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(p, 2, 1000) <= 0) continue;
    if (p[0].revents) ReadAll(out[0], &r.out, &outOpen);
    if (p[1].revents) ReadAll(err[0], &r.err, &errOpen);
    // The whole output so far is searched, so a text split between two reads is still found.
    if (!interruptAt.empty() && !interrupted && r.out.find(interruptAt) != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  close(out[0]);
  close(err[0]);
  if (pid > 0) r.status = Wait(pid, timedOut);
  return r;
}

// Three blanks end a label, so single blanks may stand inside it: "  navs built     1" gives "navs
// built" -> 1. Lines without such a gap or without a digit after it are passed over, and a
// repeated label keeps its last number.
std::map<std::string, long long> SummaryRows(const std::string &output) {
  std::map<std::string, long long> rows;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // A terminal turns LF into CR LF, and getline removes only the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "  label   123" with the number after a run of blanks, a note may follow.
    if (line.compare(0, 2, "  ") != 0 || line.size() < 4 || line[2] == ' ') continue;
    size_t gap = line.find("   ", 2);
    if (gap == std::string::npos) continue;
    size_t num = line.find_first_not_of(' ', gap);
    if (num == std::string::npos || line[num] < '0' || line[num] > '9') continue;
    rows[line.substr(2, gap - 2)] = atoll(line.c_str() + num);
  }
  return rows;
}

// The box root is made beside the disk and deleted once its mnt/hd has been moved out. The disk
// must not exist yet, or mv would put hd inside it, and its path must not hold a single quote.
bool MakeDemoDisk(const std::string &disk) {
  const std::string made = disk + ".box";
  std::string cmd = std::string(MORVANTIDE_BIN_DIR) + "/mkdemo '" + made + "' --cache '" +
                    MORVANTIDE_BUILD_DIR + "/demo-cache' > /dev/null && mv '" + made + "/mnt/hd' '" +
                    disk + "' && rm -rf '" + made + "'";
  return system(cmd.c_str()) == 0;
}

// An empty source gives false, because inserting a stream buffer that yields no characters sets
// the stream's fail bit.
bool CopyFile(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return (bool)out;
}

bool WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return (bool)out;
}

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  if (in) s << in.rdbuf();
  return s.str();
}

// Cuts the seven characters of /mnt/hd off the box path and puts the disk folder in their place,
// so the box path must begin with them.
std::string LogPath(const std::string &disk) {
  return disk + std::string(RUNLOG_BOX_PATH).substr(sizeof "/mnt/hd" - 1);
}

// Take from as the log's size before a run. A log now shorter than that gives no lines, and an
// offset inside a line gives the rest of that line first.
std::vector<std::string> LogLinesFrom(const std::string &disk, uint64_t from) {
  std::string text = ReadText(LogPath(disk));
  std::vector<std::string> lines;
  if (from > text.size()) return lines;
  std::istringstream in(text.substr((size_t)from));
  std::string line;
  while (std::getline(in, line)) lines.push_back(RunLogText(line));
  return lines;
}
