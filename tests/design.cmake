# Tests of the design calculator: its routines in-process, and whole runs
# of the velkor program from answer files.
velkor_gtest(test_design
  SOURCES test_design_routines.cpp test_design_runs.cpp test_design_values.cpp
  LIBS velkor_design)
target_compile_definitions(test_design PRIVATE VELKOR_PROGRAM="$<TARGET_FILE:velkor>"
  VELKOR_VERSION="${PROJECT_VERSION}")
add_dependencies(test_design velkor)
