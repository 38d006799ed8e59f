# Rectangular graphs: axes, grid and numbers, titles and legend entries,
# splines and smoothed traces, and the plot dialogue.
velkor_gtest(test_graph
  SOURCES test_graph_axes.cpp test_graph_grid.cpp test_graph_names.cpp
          test_graph_spline.cpp test_graph_dialogue.cpp
  LIBS velkor_graph velkor_hp2xx_check)
