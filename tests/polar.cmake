# Polar charts: grids, labels, pattern traces and the pattern dialogues.
velkor_gtest(test_polar
  SOURCES test_polar_grid.cpp test_polar_labels.cpp test_polar_trace.cpp test_polar_key.cpp
          test_polar_dialogue.cpp
  LIBS velkor_polar velkor_hp2xx_check)
