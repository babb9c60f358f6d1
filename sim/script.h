// boxsim's script: one action per line at a simulated time in seconds since
// the start ("2.5 key 0x10017"); '#' starts a comment. The same action words,
// without the time, are what boxsim reads from an interactive terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/tap.h"

enum class ScriptKind { Key, Stop, Tapcom, State, Screenshot, Quit };

struct ScriptAction {
  double time = 0;  // simulated seconds since the start
  ScriptKind kind = ScriptKind::Quit;
  dword a = 0;      // key code, stop parameter, tapcom service, main state
  dword b = 0;      // tapcom addressee (see hasTo), sub-state
  dword c = 0;      // tapcom record version
  bool hasTo = false;  // tapcom: addressee given (else the plug-in's own TAP ID)
  std::string file;    // screenshot: name below R/screenshots/
  int line = 0;
};

// Parses one action without its time ("key 0x10017", "tapcom 0", "state 2 1",
// "screenshot list.png", "stop 0", "quit"). Returns false and sets error.
bool ParseScriptAction(const std::string &text, ScriptAction &action, std::string &error);

// Parses a whole script; actions come back sorted by time (stable, so actions
// at the same time keep their order). Returns false with "line N: ..." in error.
bool ParseScript(const std::string &text, std::vector<ScriptAction> &actions, std::string &error);

// A screenshot name is a plain file name ending in ".png" (no '/'), so that
// it always lands in the screenshot folder.
bool ScreenshotNameIsSafe(const std::string &name);
