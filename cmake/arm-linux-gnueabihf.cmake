# SPDX-License-Identifier: GPL-2.0-or-later
# 32-bit ARM, Debian's armhf (ARMv7 with VFPv3-D16 and Thumb-2: Raspberry
# Pi 2 and later with a 32-bit system; not the ARMv6 Pi Zero and Pi 1):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Packages: g++-arm-linux-gnueabihf and the :armhf development packages.
set(PELMORA_CROSS_TRIPLET arm-linux-gnueabihf)
set(PELMORA_CROSS_PROCESSOR arm)
set(PELMORA_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
# GCC notes that the passing of some arguments changed in GCC 7.1: nothing
# of this tree is linked with code built by GCC before 7.1.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
