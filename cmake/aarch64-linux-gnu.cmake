# SPDX-License-Identifier: GPL-2.0-or-later
# 64-bit ARM (Raspberry Pi 3, 4, 5 with a 64-bit system):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Packages: g++-aarch64-linux-gnu and the :arm64 development packages.
set(PELMORA_CROSS_TRIPLET aarch64-linux-gnu)
set(PELMORA_CROSS_PROCESSOR aarch64)
set(PELMORA_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
