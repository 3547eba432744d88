// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own settings file, "kemro.conf" beside "QUORIVEN.INI" in the
// station directory: "key = value" lines a person can edit. Lines the program
// does not know (other keys, comments, blanks) are kept as they stand when it
// rewrites the file, and a bad value is reported once, naming key and value.
#pragma once
#include <set>
#include <string>
#include <vector>

constexpr char ExtendedSettingsName[] = "kemro.conf";
constexpr std::size_t ExtendedSettingsMaxBytes = 65536;  // far beyond any real file; bounds a read of a wrong file

class SettingsFile {
 public:
  // Replaces the contents with the file at path. A missing file gives empty
  // settings and true; a file that is not a regular file, is larger than
  // ExtendedSettingsMaxBytes or cannot be read gives false, the reason in
  // *error, and empty settings.
  bool Load(const std::string& path, std::string* error);
  // Writes every line to a temporary file beside path and renames it over
  // path when complete; false with the reason in *error, path untouched.
  // After a Load that failed, nothing is written (false), so that a file
  // that could not be read is never replaced by defaults.
  bool Save(const std::string& path, std::string* error) const;

  // The value of key (spaces around it trimmed), or nullptr when absent.
  const std::string* Find(const std::string& key) const;
  // Replaces key's value where its line stands, or appends a new line.
  void Set(const std::string& key, const std::string& value);

  // Typed reads: the value when present and valid, else `fallback`. A present
  // value that is not valid is noted in Problems() once per key.
  bool GetBool(const std::string& key, bool fallback);  // on/off, yes/no, true/false, 1/0
  long GetInt(const std::string& key, long fallback, long min, long max);
  // One of `choices`, compared exactly.
  std::string GetChoice(const std::string& key, const std::vector<std::string>& choices, const std::string& fallback);
  std::string GetString(const std::string& key, const std::string& fallback) const;
  // A value that `valid` accepts, else `fallback` (noted as bad when present).
  std::string GetValid(const std::string& key, bool (*valid)(const std::string&), const std::string& fallback);

  // "bad value for KEY: VALUE" texts, in the order found, until taken.
  std::vector<std::string> TakeProblems();

 private:
  struct Line {
    std::string text;  // the line as read, for lines that are not key = value
    std::string key;   // empty for kept text
    std::string value;
  };
  void Bad(const std::string& key, const std::string& value);

  std::vector<Line> lines_;
  std::vector<std::string> problems_;
  std::set<std::string> reported_;
  bool readable_ = true;
};

// The settings of the station directory the program runs in (the current
// directory unless the program was told another).
extern SettingsFile ExtendedSettings;

// Reads ExtendedSettingsName from the station directory into
// ExtendedSettings; a file that cannot be read gives one warning naming it
// and the reason, and the program goes on with defaults.
void LoadExtendedSettings();
// Shows each bad value the typed reads have found since the last call, once.
void ReportSettingsProblems();
// Writes ExtendedSettings back; a failure gives one warning naming the file
// and the reason.
void SaveExtendedSettings();
