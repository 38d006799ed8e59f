# Tests of the console dialogue layer.
velkor_gtest(test_dialog
  SOURCES test_dialog_fields.cpp test_dialog_freeform.cpp test_dialog_nyes.cpp
          test_dialog_files.cpp test_dialog_parts.cpp
          test_dialog_stop_handler.cpp
  LIBS velkor_dialog)

# The programs themselves when a run is stopped: a closed console, signals,
# a report or a console that cannot be written.
velkor_gtest(test_dialog_stops SOURCES test_dialog_stops.cpp LIBS)
target_compile_definitions(test_dialog_stops PRIVATE
  VELKOR_PROGRAM="$<TARGET_FILE:velkor>"
  VELKOR_GRAPH_EXE="$<TARGET_FILE:velkor-graph>"
  VELKOR_PATTERN_EXE="$<TARGET_FILE:velkor-pattern>"
  VELKOR_NEC_EXE="$<TARGET_FILE:velkor-nec>"
  VELKOR_RENDER_EXE="$<TARGET_FILE:velkor-render>")
add_dependencies(test_dialog_stops velkor velkor-graph velkor-pattern velkor-nec velkor-render)
