# The outside HP-GL reader for every plot test (graph and polar use it too).
find_program(VELKOR_HP2XX_PROGRAM hp2xx)
if(NOT VELKOR_HP2XX_PROGRAM)
  # The check then fails with a clear message: scripts/deps installs hp2xx.
  set(VELKOR_HP2XX_PROGRAM hp2xx)
endif()
add_library(velkor_hp2xx_check STATIC hp2xx_check.cpp)
target_include_directories(velkor_hp2xx_check PUBLIC ${VELKOR_ROOT})
target_link_libraries(velkor_hp2xx_check PUBLIC GTest::gtest)
target_compile_definitions(velkor_hp2xx_check PRIVATE VELKOR_HP2XX="${VELKOR_HP2XX_PROGRAM}")

# The plot device layer, patterned lines, lettering and the title editor.
velkor_gtest(test_plot
  SOURCES test_plot_device.cpp test_plot_pattern.cpp test_plot_lettering.cpp
          test_plot_title.cpp test_plot_bounds.cpp test_plot_open.cpp
  LIBS velkor_plot velkor_hp2xx_check)

# The call-script driver on recorded scripts.
velkor_gtest(test_plot_calls
  SOURCES test_plot_calls.cpp
  LIBS velkor_plot velkor_hp2xx_check)
target_compile_definitions(test_plot_calls PRIVATE VELKOR_CALLS="$<TARGET_FILE:velkor-calls>")
add_dependencies(test_plot_calls velkor-calls)
