# SPDX-License-Identifier: GPL-3.0-or-later
# 32-bit x86 Linux with Debian's i686 cross compiler, linked statically so
# that the programs run on x86-64 without i386 libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
