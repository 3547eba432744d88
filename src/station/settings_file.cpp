// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and rewriting "kemro.conf". The format is line based: everything up
// to the first '=' is the key, the rest the value, both trimmed of spaces and
// tabs; lines starting with '#' or ';', blank lines and lines without '=' are
// kept as text.
#include "station/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/regular_file.h"
#include "ui/alert.h"

// Holds the settings as an ordered list of lines, so that Save can write them back in the order
// Load found them. Typed reads look a value up by key and fall back to the caller's default; bad
// values collect in problems_ until ReportSettingsProblems shows them. A failed Load leaves
// readable_ false, which blocks Save until a later Load succeeds.
SettingsFile ExtendedSettings;

namespace {
constexpr char SettingsAlertTitle[] = "Kemro settings";

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }
}  // namespace

bool SettingsFile::Load(const std::string& path, std::string* error) {
  lines_.clear();
  reported_.clear();
  // Stays false through every early error return below, so Save refuses after any of them.
  readable_ = false;
  // A FIFO or a device would block or never end: only a regular file is read.
  std::FILE* f = OpenRegularFile(path.c_str());
  if (!f) {
    readable_ = errno == ENOENT;
    if (readable_) return true;
    *error = errno == EINVAL ? path + ": not a regular file" : Reason(path, errno);
    return false;
  }
  // One byte over the limit tells a file that is too large from one of exactly 65536 bytes,
  // without reading the rest.
  std::string data(ExtendedSettingsMaxBytes + 1, '\0');
  data.resize(std::fread(&data[0], 1, data.size(), f));
  const bool failed = std::ferror(f) != 0;
  // Kept now because fclose may change errno.
  const int err = errno;
  std::fclose(f);
  if (failed || data.size() > ExtendedSettingsMaxBytes) {
    *error = failed ? Reason(path, err) : path + ": larger than " + std::to_string(ExtendedSettingsMaxBytes) + " bytes";
    return false;
  }
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    Line line;
    line.text = data.substr(start, end - start);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    const std::string t = Trim(line.text);
    const auto eq = t.find('=');
    // A line such as "=x" has eq 0 and stays text, since an empty key is what marks kept text.
    if (!t.empty() && t[0] != '#' && t[0] != ';' && eq != std::string::npos && eq > 0) {
      line.key = Trim(t.substr(0, eq));
      line.value = Trim(t.substr(eq + 1));
    }
    lines_.push_back(std::move(line));
    // A final newline adds no empty line: "a\nb\n" gives two lines, and Save ends each with a
    // newline again.
    start = end + 1;
  }
  readable_ = true;
  return true;
}

bool SettingsFile::Save(const std::string& path, std::string* error) const {
  if (!readable_) {
    // Writing now would replace what could not be read with defaults.
    *error = path + ": not rewritten, because it could not be read";
    return false;
  }
  std::string text;
  // Settings are respaced, so "a=1" is written as "a = 1"; kept text goes out unchanged.
  for (const Line& l : lines_) text += (l.key.empty() ? l.text : l.key + " = " + l.value) + "\n";
  if (ReplaceRegularFile(path, text)) return true;
  *error = Reason(path, errno);
  return false;
}

// With a repeated key the first line wins, and Set changes that same line. The pointer is good
// only until Set or Load changes lines_. An empty key would match kept text.
const std::string* SettingsFile::Find(const std::string& key) const {
  for (const Line& l : lines_)
    if (l.key == key) return &l.value;
  return nullptr;
}

void SettingsFile::Set(const std::string& key, const std::string& value) {
  for (Line& l : lines_)
    if (l.key == key) {
      l.value = value;
      return;
    }
  lines_.push_back({std::string(), key, value});
}

void SettingsFile::Bad(const std::string& key, const std::string& value) {
  // TakeProblems does not empty reported_, so a key already reported stays quiet until the next
  // Load.
  if (reported_.insert(key).second) problems_.push_back("bad value for " + key + ": \"" + value + "\"");
}

bool SettingsFile::GetBool(const std::string& key, bool fallback) {
  const std::string* v = Find(key);
  if (!v) return fallback;
  for (const char* w : {"on", "yes", "true", "1"})
    if (*v == w) return true;
  for (const char* w : {"off", "no", "false", "0"})
    if (*v == w) return false;
  Bad(key, *v);
  return fallback;
}

long SettingsFile::GetInt(const std::string& key, long fallback, long min, long max) {
  const std::string* v = Find(key);
  if (!v) return fallback;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good value.
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  // The empty test is needed because strtol turns "" into 0 with *end at the terminator; "12x"
  // fails because end stops at the x.
  if (v->empty() || *end != '\0' || errno == ERANGE || n < min || n > max) {
    Bad(key, *v);
    return fallback;
  }
  return n;
}

std::string SettingsFile::GetChoice(const std::string& key, const std::vector<std::string>& choices,
                                    const std::string& fallback) {
  const std::string* v = Find(key);
  if (!v) return fallback;
  for (const std::string& c : choices)
    if (*v == c) return c;
  Bad(key, *v);
  return fallback;
}

std::string SettingsFile::GetString(const std::string& key, const std::string& fallback) const {
  const std::string* v = Find(key);
  return v ? *v : fallback;
}

std::string SettingsFile::GetValid(const std::string& key, bool (*valid)(const std::string&),
                                  const std::string& fallback) {
  const std::string* v = Find(key);
  if (!v) return fallback;
  if (valid(*v)) return *v;
  Bad(key, *v);
  return fallback;
}

std::vector<std::string> SettingsFile::TakeProblems() { return std::exchange(problems_, {}); }

void LoadExtendedSettings() {
  std::string error;
  if (!ExtendedSettings.Load(ExtendedSettingsName, &error)) ShowAlert(SettingsAlertTitle, "Cannot read settings\n" + error);
}

void ReportSettingsProblems() {
  // Problems arise only when a typed read meets a bad value, so call this after the reads.
  for (const std::string& p : ExtendedSettings.TakeProblems())
    ShowAlert(SettingsAlertTitle, std::string(ExtendedSettingsName) + ": " + p + " (the default is used)");
}

void SaveExtendedSettings() {
  std::string error;
  if (!ExtendedSettings.Save(ExtendedSettingsName, &error)) ShowAlert(SettingsAlertTitle, "Cannot write settings\n" + error);
}
