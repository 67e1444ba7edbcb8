# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Decoding a large Gemini reply: time and peak memory. Built with everything; run by hand
# (bench_decode --help), and in CI only as a short smoke test.
add_executable(bench_decode ${CMAKE_CURRENT_LIST_DIR}/decode.cpp)
target_link_libraries(bench_decode PRIVATE velmorra_core velmorra_coreplugin)
add_test(NAME bench_decode_smoke
         COMMAND ${PROJECT_SOURCE_DIR}/tests/support/test-session.sh --
                 $<TARGET_FILE:bench_decode> --picture-mib 1 --runs 1)
set_tests_properties(bench_decode_smoke PROPERTIES LABELS bench TIMEOUT 60)
