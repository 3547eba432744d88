// SPDX-License-Identifier: GPL-3.0-or-later
// Processes of our own: the folder of the running program, and a helper
// started beside it that talks over a pipe each way.
#pragma once
#include <string>
#include <vector>

// The folder of the running program's executable, or "" when unknown.
std::string ExecutableFolder();

// A helper process: it reads what Send writes on its standard input and
// answers line by line on its standard output. It runs in a session of its
// own (a terminal's signals and hangup do not reach it), holds none of the
// program's other files, and sees the end of its input when this object
// goes or the program dies, whatever killed it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `path` with `args`; "" or the system's reason.
  std::string Start(const std::string& path, const std::vector<std::string>& args);
  bool Running() const;
  // Sends it `signal` (on Windows only SIGKILL, as TerminateProcess).
  void Signal(int signal);
  // Writes `line` and a newline; false when the helper has gone.
  bool Send(const std::string& line);
  // The next line the helper writes (without its newline), waiting up to
  // `ms` milliseconds; false at the time limit or when the helper has gone.
  bool Receive(std::string& line, int ms);
  // Closes its input and waits up to `ms` for it to end; a helper that
  // takes longer is left to finish on its own.
  void Finish(int ms);

 private:
  long pid_ = -1;
  int in_ = -1, out_ = -1;  // the helper's input (we write) and output (we read)
  std::string pending_;     // read, not yet a whole line
};
