# Tests of the results cache and the programs' options for it; the damaged
# files are made with SQLite itself.
find_package(SQLite3 REQUIRED)
velkor_gtest(test_cache
  SOURCES test_cache.cpp
  LIBS velkor_cache velkor_cli SQLite::SQLite3)

# The cache through the programs: velkor-nec, velkor-build --check and
# velkor-opt sharing one file, with an engine that counts its starts.
velkor_gtest(test_cache_programs
  SOURCES test_cache_programs.cpp
  LIBS velkor_cache)
target_compile_definitions(test_cache_programs PRIVATE
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_EXE="$<TARGET_FILE:velkor>"
  VELKOR_NEC_EXE="$<TARGET_FILE:velkor-nec>"
  VELKOR_BUILD_EXE="$<TARGET_FILE:velkor-build>"
  VELKOR_OPT_EXE="$<TARGET_FILE:velkor-opt>"
  VELKOR_SANITIZED=$<BOOL:${VELKOR_SANITIZE}>)
add_dependencies(test_cache_programs velkor velkor-nec velkor-build velkor-opt)
