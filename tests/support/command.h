// Running a PC command from a test: its exit status and standard output.
// Header-only, so that a test program with no other support code (the bare
// loader of the receiver tests) can use it too.
#pragma once
#include <stdio.h>
#include <sys/wait.h>

#include <string>

// Runs cmd with the shell; returns its exit status (128 + the signal when it
// was killed, -1 when it could not be started) and its standard output in *out.
inline int Shell(const std::string &cmd, std::string *out = nullptr) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The standard output of cmd ("" when it could not be started).
inline std::string CommandOutput(const std::string &cmd) {
  std::string out;
  Shell(cmd, &out);
  return out;
}
