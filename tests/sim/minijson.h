// A small JSON reader for boxsim's report in tests: objects, arrays, strings
// (with the escapes the report uses), numbers, true, false, null. A parse
// error gives a null value with ok() false.
#pragma once

#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Turns a JSON text into a tree of values by recursive descent. Parse runs one Parser over the
// text; its methods share the read position and an error flag that stays set once raised. Parse
// then accepts the tree only if the flag is clear and the whole text was used.
struct JValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<JValue> a;
  std::map<std::string, JValue> o;
  // Tells a failed parse from a JSON null, which has the same kind but stays valid.
  bool valid = true;

  bool ok() const { return valid; }
  // A missing key gives a shared null value, so lookups can be chained; has() tells the two apart.
  const JValue &operator[](const std::string &key) const {
    static const JValue none;
    auto it = o.find(key);
    return it == o.end() ? none : it->second;
  }
  const JValue &operator[](size_t i) const {
    static const JValue none;
    return i < a.size() ? a[i] : none;
  }
  size_t size() const { return kind == Array ? a.size() : o.size(); }
  bool has(const std::string &key) const { return o.count(key) != 0; }
};

namespace minijson {

struct Parser {
  const std::string &t;
  size_t i = 0;
  bool bad = false;

  void Ws() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) i++;
  }
  // Skips white space first and moves past the character only if it matches.
  bool Eat(char c) {
    Ws();
    if (i < t.size() && t[i] == c) {
      i++;
      return true;
    }
    return false;
  }
  std::string Str() {
    std::string out;
    if (!Eat('"')) {
      bad = true;
      return out;
    }
    while (i < t.size() && t[i] != '"') {
      char c = t[i++];
      if (c == '\\' && i < t.size()) {
        char e = t[i++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u':
            if (i + 4 > t.size()) {
              bad = true;
              return out;
            }
            // Four hex digits become a single byte: 0041 gives "A".
            out += (char)strtol(t.substr(i, 4).c_str(), nullptr, 16);
            i += 4;
            break;
          default: out += e;
        }
      } else {
        out += c;
      }
    }
    if (i >= t.size()) bad = true;
    i++;
    return out;
  }
  JValue Value() {
    JValue v;
    Ws();
    if (i >= t.size()) {
      bad = true;
      return v;
    }
    char c = t[i];
    if (c == '{') {
      i++;
      v.kind = JValue::Object;
      // Empty containers return here, because the loop demands a member after each comma and so
      // rejects a trailing one.
      if (Eat('}')) return v;
      do {
        std::string k = Str();
        if (!Eat(':')) bad = true;
        // A repeated key overwrites the earlier value.
        v.o[k] = Value();
      } while (!bad && Eat(','));
      if (!Eat('}')) bad = true;
    } else if (c == '[') {
      i++;
      v.kind = JValue::Array;
      if (Eat(']')) return v;
      do v.a.push_back(Value());
      while (!bad && Eat(','));
      if (!Eat(']')) bad = true;
    } else if (c == '"') {
      v.kind = JValue::String;
      v.s = Str();
    } else if (t.compare(i, 4, "true") == 0) {
      v.kind = JValue::Bool;
      v.b = true;
      i += 4;
    } else if (t.compare(i, 5, "false") == 0) {
      v.kind = JValue::Bool;
      i += 5;
    } else if (t.compare(i, 4, "null") == 0) {
      i += 4;
    } else {
      char *end = nullptr;
      v.kind = JValue::Number;
      v.n = strtod(t.c_str() + i, &end);
      // Anything unrecognised ends up here, and no characters consumed means an error.
      if (end == t.c_str() + i) bad = true;
      i = (size_t)(end - t.c_str());
    }
    return v;
  }
};

inline JValue Parse(const std::string &text) {
  Parser p{text};
  JValue v = p.Value();
  p.Ws();
  // Text left over is an error too: "1 2" stops at position 2 of 3.
  if (p.bad || p.i != text.size()) {
    JValue none;
    none.valid = false;
    return none;
  }
  return v;
}

}  // namespace minijson
