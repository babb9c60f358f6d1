// Parsing of boxsim's script and terminal commands; see script.h.
#include "sim/script.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>

namespace {

// Turns text into ScriptAction values. ParseScript splits a script into lines, takes a time off
// the front of each and passes the rest to ParseScriptAction, which also works alone for a command
// without a time. Both return false with a message in error; ParseScript puts the line number in
// front of it.
bool ParseWord(const std::string &s, dword &out) {
  // strtoull accepts a sign and would wrap "-1" to a huge value, so signs are refused here.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char *end = nullptr;
  // Base 0 reads 0x1F as hex and a leading zero as octal, so 010 is 8.
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  out = (dword)v;
  return true;
}

bool ParseTime(const std::string &s, double &out) {
  if (s.empty()) return false;
  errno = 0;
  char *end = nullptr;
  double v = strtod(s.c_str(), &end);
  // NaN has no order and would upset the sort in ParseScript.
  if (errno || *end || !isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

}  // namespace

bool ScreenshotNameIsSafe(const std::string &name) {
  // Five characters means at least one in front of ".png".
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool ParseScriptAction(const std::string &text, ScriptAction &a, std::string &error) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  if (w.empty()) {
    error = "empty action";
    return false;
  }
  const std::string &verb = w[0];
  // Counts arguments without the verb. It must succeed before number reads w[i], which is why the
  // calls below are chained with &&.
  auto need = [&](size_t lo, size_t hi) {
    if (w.size() - 1 < lo || w.size() - 1 > hi) {
      error = "'" + verb + "' takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
              " argument" + (hi == 1 ? "" : "s");
      return false;
    }
    return true;
  };
  auto number = [&](size_t i, dword &out) {
    if (!ParseWord(w[i], out)) {
      error = "'" + w[i] + "' is not a number";
      return false;
    }
    return true;
  };
  a = ScriptAction();
  if (verb == "key") {
    a.kind = ScriptKind::Key;
    return need(1, 1) && number(1, a.a);
  }
  if (verb == "stop") {
    a.kind = ScriptKind::Stop;
    return need(1, 1) && number(1, a.a);
  }
  if (verb == "tapcom") {
    // tapcom SERVICE [TO-ID [VERSION]]
    a.kind = ScriptKind::Tapcom;
    a.c = 14;
    if (!need(1, 3) || !number(1, a.a)) return false;
    if (w.size() > 2) {
      if (!number(2, a.b)) return false;
      // Tells a given id of 0 from none at all.
      a.hasTo = true;
    }
    // Without a third argument a.c keeps the 14 set above.
    return w.size() <= 3 || number(3, a.c);
  }
  if (verb == "state") {
    a.kind = ScriptKind::State;
    return need(2, 2) && number(1, a.a) && number(2, a.b);
  }
  if (verb == "screenshot") {
    a.kind = ScriptKind::Screenshot;
    if (!need(1, 1)) return false;
    if (!ScreenshotNameIsSafe(w[1])) {
      error = "screenshot name '" + w[1] + "' must be a plain file name ending in .png";
      return false;
    }
    a.file = w[1];
    return true;
  }
  if (verb == "quit") {
    a.kind = ScriptKind::Quit;
    return need(0, 0);
  }
  error = "unknown action '" + verb + "'";
  return false;
}

// Stops at the first bad line; actions then holds the unsorted ones before it, so use it only on
// success.
bool ParseScript(const std::string &text, std::vector<ScriptAction> &actions, std::string &error) {
  actions.clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    size_t hash = line.find('#');
    // Cuts at the first # anywhere, even inside a file name.
    if (hash != std::string::npos) line.erase(hash);
    size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    size_t e = line.find_first_of(" \t", b);
    std::string t = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    ScriptAction a;
    double time;
    if (!ParseTime(t, time)) {
      error = "line " + std::to_string(n) + ": '" + t + "' is not a time in seconds";
      return false;
    }
    // A line with only a time leaves this empty and fails as "empty action".
    std::string rest = e == std::string::npos ? "" : line.substr(e);
    std::string why;
    if (!ParseScriptAction(rest, a, why)) {
      error = "line " + std::to_string(n) + ": " + why;
      return false;
    }
    a.time = time;
    a.line = n;
    actions.push_back(a);
  }
  // Lines may stand in any order of time; the stable sort keeps those with equal times in script
  // order.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ScriptAction &x, const ScriptAction &y) { return x.time < y.time; });
  return true;
}
