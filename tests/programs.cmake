# Tests of the plotting programs and of the installed package.
velkor_gtest(test_programs_data
  SOURCES test_programs_data.cpp
  LIBS velkor_programs)

velkor_gtest(test_programs_run
  SOURCES test_programs_run.cpp
  LIBS velkor_programs velkor_hp2xx_check)
target_compile_definitions(test_programs_run PRIVATE
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_GRAPH_EXE="$<TARGET_FILE:velkor-graph>"
  VELKOR_PATTERN_EXE="$<TARGET_FILE:velkor-pattern>")
add_dependencies(test_programs_run velkor-graph velkor-pattern)

velkor_gtest(test_programs_cli
  SOURCES test_programs_cli.cpp
  LIBS velkor_cli velkor_plot)
target_compile_definitions(test_programs_cli PRIVATE
  VELKOR_VERSION="${PROJECT_VERSION}"
  VELKOR_EXE="$<TARGET_FILE:velkor>"
  VELKOR_GRAPH_EXE="$<TARGET_FILE:velkor-graph>"
  VELKOR_PATTERN_EXE="$<TARGET_FILE:velkor-pattern>"
  VELKOR_NEC_EXE="$<TARGET_FILE:velkor-nec>"
  VELKOR_RENDER_EXE="$<TARGET_FILE:velkor-render>"
  VELKOR_OPT_EXE="$<TARGET_FILE:velkor-opt>")
add_dependencies(test_programs_cli velkor velkor-graph velkor-pattern velkor-nec velkor-render
                 velkor-opt)

# Install the whole tree into a scratch prefix and build a project of its
# own against it.  A sanitized tree needs the outside program sanitized too.
set(programs_san_flags "")
if(VELKOR_SANITIZE)
  set(programs_san_flags "-fsanitize=${VELKOR_SANITIZERS}")
endif()
add_test(NAME programs_install
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/data/programs/outside
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/programs_install
    -DCXX=${CMAKE_CXX_COMPILER}
    -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DVERSION=${PROJECT_VERSION}
    -DSAN_FLAGS=${programs_san_flags}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/data/programs/install_check.cmake)
set_tests_properties(programs_install PROPERTIES TIMEOUT 300)

# A project that adds velkor as a subfolder builds without GoogleTest or
# Google Benchmark.
add_test(NAME programs_subfolder
  COMMAND ${CMAKE_COMMAND}
    -DVELKOR_SOURCE=${VELKOR_ROOT}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/data/programs/subfolder
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/work/programs_subfolder
    -DCXX=${CMAKE_CXX_COMPILER}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/data/programs/subfolder_check.cmake)
set_tests_properties(programs_subfolder PROPERTIES TIMEOUT 300)
