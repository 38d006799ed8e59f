# Tests of the results cache and the programs' options for it; the damaged
# files are made with SQLite itself.
find_package(SQLite3 REQUIRED)
velkor_gtest(test_cache
  SOURCES test_cache.cpp
  LIBS velkor_cache velkor_cli SQLite::SQLite3)
