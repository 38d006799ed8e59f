# velkor-render and its library, and the renderer against hp2xx; the
# plotting programs' picture options.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RENDER_CAIRO REQUIRED cairo)

velkor_gtest(test_render
  SOURCES test_render.cpp test_render_hp2xx.cpp test_render_reader.cpp
          test_render_limits.cpp
  LIBS velkor_render ${RENDER_CAIRO_LINK_LIBRARIES})
target_include_directories(test_render PRIVATE ${VELKOR_ROOT} ${RENDER_CAIRO_INCLUDE_DIRS})
target_compile_definitions(test_render PRIVATE
  VELKOR_RENDER_EXE="$<TARGET_FILE:velkor-render>"
  VELKOR_HP2XX="${VELKOR_HP2XX_PROGRAM}"
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_GRAPH_EXE="$<TARGET_FILE:velkor-graph>"
  VELKOR_PATTERN_EXE="$<TARGET_FILE:velkor-pattern>")
add_dependencies(test_render velkor-render velkor-graph velkor-pattern)
