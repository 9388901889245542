# SPDX-License-Identifier: GPL-2.0-or-later
# The control-channel signal generator mpt1327gen. Its scenario parser,
# modulator, transmitter and WAV output form the library siggen, which the
# tests and benchmarks link too; siggen_handlers holds the empty codeword
# layer handlers for binaries that bring none of their own.
add_library(siggen STATIC scenario.cpp scenario_demo.cpp modulator.cpp transmit.cpp wavout.cpp)
target_include_directories(siggen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(siggen PUBLIC codeword)

add_library(siggen_handlers OBJECT gen_handlers.cpp)
target_link_libraries(siggen_handlers PRIVATE mpt1327)

add_executable(mpt1327gen mpt1327gen.cpp)
target_link_libraries(mpt1327gen PRIVATE siggen siggen_handlers)
target_compile_definitions(mpt1327gen PRIVATE PELMORA_VERSION="${PROJECT_VERSION}")
