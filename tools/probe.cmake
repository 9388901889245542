# SPDX-License-Identifier: GPL-2.0-or-later
# The signal probe mpt1327probe: the decoders' capture, demodulator and
# codeword layers with its own handlers, and the library probe of its
# measurements, verdicts and picture (cairo), which the tests link too.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo fontconfig)

add_library(probe STATIC probe_measure.cpp probe_verdict.cpp probe_png.cpp)
target_include_directories(probe PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(probe PUBLIC corr PkgConfig::CAIRO)

add_executable(mpt1327probe mpt1327probe.cpp)
target_link_libraries(mpt1327probe PRIVATE probe corr audio_checked platform)
target_compile_definitions(mpt1327probe PRIVATE PELMORA_VERSION="${PROJECT_VERSION}")
if(ALSA_FOUND)
  target_compile_definitions(mpt1327probe PRIVATE PELMORA_HAVE_ALSA=1)
endif()
# The codeword layer's bit entry, wrapped to count sync words and framed
# codewords (see mpt1327probe.cpp).
target_link_options(mpt1327probe PRIVATE -Wl,--wrap=mpt1327)
