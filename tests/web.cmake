# Tests of velkor-web: the API and its safety rules against a server
# started in the test (the real programs, or a script standing in for one),
# and the program itself under SIGTERM.
velkor_gtest(test_web
  SOURCES test_web.cpp
  LIBS velkor_web)
target_compile_definitions(test_web PRIVATE
  VELKOR_EXE="$<TARGET_FILE:velkor>"
  VELKOR_NEC_EXE="$<TARGET_FILE:velkor-nec>"
  VELKOR_OPT_EXE="$<TARGET_FILE:velkor-opt>"
  VELKOR_BUILD_EXE="$<TARGET_FILE:velkor-build>"
  VELKOR_RENDER_EXE="$<TARGET_FILE:velkor-render>"
  VELKOR_WEB_EXE="$<TARGET_FILE:velkor-web>")
add_dependencies(test_web velkor-web)

# The page in Debian's chromium through playwright-core (tests/browser/,
# installed by scripts/deps with npm ci): one test a section, skipped when
# node, the package or chromium is missing.
find_program(VELKOR_NODE node)
foreach(section design simulate search build)
  if(VELKOR_NODE)
    add_test(NAME web_browser_${section}
             COMMAND ${VELKOR_NODE} run.mjs ${section}.test.mjs
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/browser)
  else()
    add_test(NAME web_browser_${section} COMMAND ${CMAKE_COMMAND} -E echo "skipped: no node")
    set_tests_properties(web_browser_${section} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  endif()
  set_tests_properties(web_browser_${section} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "VELKOR_WEB=$<TARGET_FILE:velkor-web>;VELKOR_EXE=$<TARGET_FILE:velkor>;VELKOR_NEC_EXE=$<TARGET_FILE:velkor-nec>")
endforeach()
