# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit ARM Linux with Debian's aarch64 cross compiler, linked statically
# (scripts/cross-golden.sh runs it under qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
