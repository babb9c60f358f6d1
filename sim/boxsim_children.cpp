// The plug-in's child processes end with boxsim; see boxsim_children.h.
//
// boxsim exports its own fork(), which the plug-in's calls bind to: every
// child it hands out asks the kernel for SIGKILL once boxsim is gone, however
// boxsim ends (a crash or a SIGKILL included). The kernel sends that signal
// when the thread that forked ends; the plug-in forks on the firmware's thread,
// boxsim's main thread, which lives as long as boxsim. Shells that the C
// library starts itself (system, popen) do not pass through here: the ends of
// boxsim that it controls kill every child left, from the process table.
#include "sim/boxsim_children.h"

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

typedef pid_t (*ForkFn)(void);

ForkFn RealFork() {
  static ForkFn real = (ForkFn)dlsym(RTLD_NEXT, "fork");
  return real;
}

// Parent process id in a /proc/<pid>/stat text; -1 when it cannot be read.
// The command name in parentheses may hold blanks and parentheses itself.
long ParentOf(const std::string &stat) {
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long ppid = -1;
  if (sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return -1;
  return ppid;
}

std::string ReadSmall(const std::string &path) {
  std::string text;
  if (FILE *f = fopen(path.c_str(), "r")) {
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf, f);
    text.assign(buf, n);
    fclose(f);
  }
  return text;
}

}  // namespace

extern "C" pid_t fork(void) {
  ForkFn real = RealFork();
  if (!real) return -1;
  pid_t parent = getpid();
  pid_t pid = real();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // boxsim may have ended before the request was made.
    if (getppid() != parent) _exit(127);
  }
  return pid;
}

void BoxsimEndChildren(void) {
  const long self = (long)getpid();
  std::vector<pid_t> children;
  if (DIR *d = opendir("/proc")) {
    while (dirent *e = readdir(d)) {
      char *end = nullptr;
      long pid = strtol(e->d_name, &end, 10);
      if (pid <= 0 || !end || *end) continue;
      if (ParentOf(ReadSmall(std::string("/proc/") + e->d_name + "/stat")) == self)
        children.push_back((pid_t)pid);
    }
    closedir(d);
  }
  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}
