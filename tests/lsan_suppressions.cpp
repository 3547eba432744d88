// SPDX-License-Identifier: GPL-3.0-or-later
// Leaks that are not ours, for every test program: hamlib 4.5 keeps a few
// blocks of every rig it has opened, and of its rig list, until the program
// ends. Read by LeakSanitizer at exit; unused in a build without it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhamlib.so\n"; }
