# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
# One screen of gallery thumbnails, cold, warm, from memory and after a resize, beside reading the
# cached thumbnail files. Built with everything; run by hand (bench/gallerythumbs.sh for the
# 1,000 / 10,000 pictures, JPEG-first / 4K-PNG-first matrix), and in CI only as a short smoke test.
add_executable(bench_gallerythumbs ${CMAKE_CURRENT_LIST_DIR}/gallerythumbs.cpp)
target_link_libraries(bench_gallerythumbs PRIVATE velmorra_core velmorra_coreplugin bench_support)
# In a private session, as the tests run: what it makes (Qt's runtime folder too) stays there.
add_test(NAME bench_gallerythumbs_smoke
         COMMAND ${PROJECT_SOURCE_DIR}/tests/support/test-session.sh --
                 $<TARGET_FILE:bench_gallerythumbs> --pictures 30 --newest jpeg --tiles 6 --runs 1)
set_tests_properties(bench_gallerythumbs_smoke PROPERTIES LABELS bench TIMEOUT 120)
