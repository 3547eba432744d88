// SPDX-License-Identifier: GPL-3.0-or-later
// Where a kemro-cli output goes. A regular file, or a name not taken yet, is
// written under a short temporary name beside it and renamed over it only
// when complete; a symbolic link to one keeps the link and replaces the file
// it points at. Anything else (a FIFO, a terminal, a device node, "-" for
// standard output) is written through, from a spool that needs no cleaning
// up. Nothing the program did not create is ever removed.
#pragma once
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file, or opens what is written through, at once,
  // so that a bad path shows before a long run. Returns an error message.
  std::string Open(const std::string& path);
  // The seekable descriptor the content is written to, -1 before Open.
  int Descriptor() const { return fd_; }
  // Puts the content in place. Returns an error message, empty on success.
  std::string Commit();
  // "cannot write NAME: the system's reason" for the reason errno gives.
  std::string WriteError() const;
  const std::string& Name() const { return name_; }

 private:
  void Discard();

  std::string name_;    // as given, "standard output" for "-"
  std::string target_;  // the regular file replaced, empty when written through
  std::string temp_;    // the temporary name beside target_
  int fd_ = -1;
  int through_ = -1;  // the destination written through
};
