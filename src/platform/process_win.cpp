// SPDX-License-Identifier: GPL-3.0-or-later
// Helper processes on Windows: CreateProcess with inherited pipe handles;
// the system closes ours when the program ends, so the helper's input ends.
#include <windows.h>

#include <chrono>

#include "platform/process.h"

// Runs a helper program over two anonymous pipes and exchanges newline-ended lines with it. Start
// stores the process handle and our two pipe ends as integers in pid_, in_ and out_, where -1
// means none, and H and L convert between the two forms. Receive polls the pipe and collects bytes
// in pending_ until a line is complete. Finish closes the pipes before it waits, so that a helper
// reading its input can see the end and leave.
std::string ExecutableFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return "";
  const std::string exe(path, n);
  return exe.substr(0, exe.find_last_of("\\/"));
}

namespace {
// Windows handles carry 32 significant bits even in 64-bit programs, so they survive the trip
// through long and int; the sign extension here restores the full width.
HANDLE H(long v) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(v)); }
long L(HANDLE h) { return static_cast<long>(reinterpret_cast<intptr_t>(h)); }
std::string LastError() { return "Windows error " + std::to_string(GetLastError()); }
}  // namespace

ChildProcess::~ChildProcess() { Finish(0); }

std::string ChildProcess::Start(const std::string& path, const std::vector<std::string>& args) {
  Finish(0);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE childIn, ourIn, ourOut, childOut;
  if (!CreatePipe(&childIn, &ourIn, &sa, 0)) return LastError();
  if (!CreatePipe(&ourOut, &childOut, &sa, 0)) return LastError();
  // Both pipes were created inheritable for the child's sake. Our ends must not be: a helper
  // holding the write end of its own input would never see that input end.
  SetHandleInformation(ourIn, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(ourOut, HANDLE_FLAG_INHERIT, 0);
  std::string cmd = "\"" + path + "\"";
  for (const std::string& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childIn;
  si.hStdOutput = childOut;
  si.hStdError = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessA(path.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                                 nullptr, nullptr, &si, &pi);
  // The child has its own copies by now. Ours must go, or the output pipe would never count as
  // broken after the helper exits.
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (!ok) {
    CloseHandle(ourIn);
    CloseHandle(ourOut);
    return path + ": " + LastError();
  }
  CloseHandle(pi.hThread);
  pid_ = L(pi.hProcess);
  in_ = static_cast<int>(L(ourIn));
  out_ = static_cast<int>(L(ourOut));
  pending_.clear();
  return "";
}

bool ChildProcess::Running() const { return pid_ != -1 && WaitForSingleObject(H(pid_), 0) == WAIT_TIMEOUT; }

// Just 9 has an effect, ending the helper at once with exit code 137 (128 + 9); other numbers are
// ignored.
void ChildProcess::Signal(int signal) {
  if (pid_ != -1 && signal == 9) TerminateProcess(H(pid_), 128 + signal);
}

bool ChildProcess::Send(const std::string& line) {
  if (in_ == -1) return false;
  const std::string text = line + "\n";
  DWORD done = 0;
  return WriteFile(H(in_), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) && done == text.size();
}

bool ChildProcess::Receive(std::string& line, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (out_ == -1 || std::chrono::steady_clock::now() >= end) return false;
    DWORD ready = 0;
    // ReadFile on an empty pipe would block past the deadline, so the waiting bytes are counted
    // first. The peek fails once the helper's end is closed and the pipe is drained.
    if (!PeekNamedPipe(H(out_), nullptr, 0, nullptr, &ready, nullptr)) return false;
    if (ready == 0) {
      Sleep(5);
      continue;
    }
    char buf[256];
    DWORD n = 0;
    if (!ReadFile(H(out_), buf, sizeof buf, &n, nullptr) || n == 0) return false;
    pending_.append(buf, n);
  }
}

void ChildProcess::Finish(int ms) {
  if (in_ != -1) CloseHandle(H(in_));
  if (out_ != -1) CloseHandle(H(out_));
  in_ = out_ = -1;
  if (pid_ == -1) return;
  // A helper still running after ms keeps running; closing the handle merely gives up our hold on
  // it.
  WaitForSingleObject(H(pid_), static_cast<DWORD>(ms));
  CloseHandle(H(pid_));
  pid_ = -1;
}
