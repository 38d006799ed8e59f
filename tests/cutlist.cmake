# Tests of velkor-build: units, catalogue, nesting and the plan in one
# program, with the program itself end to end.
velkor_gtest(test_cutlist
  SOURCES test_cutlist.cpp
  LIBS velkor_cutlist velkor_hp2xx_check)
target_compile_definitions(test_cutlist PRIVATE
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_EXE="$<TARGET_FILE:velkor>"
  VELKOR_BUILD_EXE="$<TARGET_FILE:velkor-build>")
add_dependencies(test_cutlist velkor velkor-build)
