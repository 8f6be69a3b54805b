// A small reader for the runner's state lines: objects, arrays, strings and
// whole numbers, which is all they hold.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Turns a line of JSON text into a tree of Json values that callers walk by name or index.
// ParseJson passes its view to Parse, which calls itself for nested values. The helpers share that
// view and each removes what it has read from the front, so the next one starts where the last
// stopped. The text must be well formed, since the colon after a name is skipped unchecked.
struct Json {
  enum class Kind { Null, Number, String, Array, Object };
  Kind kind = Kind::Null;
  // Stays 0 in the other kinds, so a missing member compares equal to 0.
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json, std::less<>> members;

  // A missing member or index reads as null, so chains never fail.
  const Json& operator[](std::string_view name) const {
    const auto it = members.find(name);
    return it == members.end() ? Null() : it->second;
  }
  const Json& operator[](std::size_t index) const {
    return index < items.size() ? items[index] : Null();
  }
  // One static object serves each miss, so the reference returned never dangles.
  static const Json& Null() {
    static const Json none;
    return none;
  }
};

namespace json_lite {
inline void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
}

inline Json Parse(std::string_view& s);

inline std::string ParseString(std::string_view& s) {
  std::string out;
  s.remove_prefix(1);  // the opening quote
  while (!s.empty() && s.front() != '"') {
    char c = s.front();
    s.remove_prefix(1);
    if (c == '\\' && !s.empty()) {
      c = s.front();
      s.remove_prefix(1);
      if (c == 'u' && s.size() >= 4) {
        c = static_cast<char>(std::stoi(std::string(s.substr(0, 4)), nullptr, 16));
        s.remove_prefix(4);
      }
    }
    out += c;
  }
  if (!s.empty()) s.remove_prefix(1);
  return out;
}

inline Json Parse(std::string_view& s) {
  SkipBlanks(s);
  Json value;
  if (s.empty()) return value;
  if (s.front() == '{' || s.front() == '[') {
    const bool object = s.front() == '{';
    value.kind = object ? Json::Kind::Object : Json::Kind::Array;
    s.remove_prefix(1);
    SkipBlanks(s);
    while (!s.empty() && s.front() != (object ? '}' : ']')) {
      if (object) {
        std::string name = ParseString(s);
        SkipBlanks(s);
        s.remove_prefix(1);  // the colon
        value.members[name] = Parse(s);
      } else {
        value.items.push_back(Parse(s));
      }
      SkipBlanks(s);
      if (!s.empty() && s.front() == ',') s.remove_prefix(1);
      SkipBlanks(s);
    }
    if (!s.empty()) s.remove_prefix(1);
  } else if (s.front() == '"') {
    value.kind = Json::Kind::String;
    value.text = ParseString(s);
  } else {
    value.kind = Json::Kind::Number;
    std::size_t used = 0;
    // For -12,5 the conversion stops at the comma and used is 3, so the view moves on to the
    // comma. The 24 characters copied have room for any long long, whose longest form has 20.
    value.number = std::stoll(std::string(s.substr(0, 24)), &used);
    s.remove_prefix(used);
  }
  return value;
}
}  // namespace json_lite

inline Json ParseJson(std::string_view text) { return json_lite::Parse(text); }
