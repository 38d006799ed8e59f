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
