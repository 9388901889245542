# SPDX-License-Identifier: GPL-2.0-or-later
# Cross builds with Debian's cross compilers and the target's development
# packages installed by multiarch (dpkg --add-architecture): included by
# the toolchain files with PELMORA_CROSS_TRIPLET, PELMORA_CROSS_PROCESSOR
# and PELMORA_CROSS_QEMU set. Test binaries run under qemu user-mode
# emulation (package qemu-user-static); the tests that start the programs
# themselves need binfmt_misc to run them (.ci/cross enables it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PELMORA_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${PELMORA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PELMORA_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PELMORA_CROSS_TRIPLET})
# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PELMORA_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
find_program(PELMORA_QEMU ${PELMORA_CROSS_QEMU})
if(PELMORA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_QEMU})
endif()
