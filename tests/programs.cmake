# Tests of the plotting programs and of the installed package.
if(NOT TARGET velkor_programs)
  return()
endif()

velkor_gtest(test_programs_data
  SOURCES test_programs_data.cpp
  LIBS velkor_programs)
