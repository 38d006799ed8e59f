# The fuzz targets' kept inputs, replayed by the ordinary build (and so
# under the sanitizers too): one test program a target, built from the
# target's own source.  Every target replays its seeds (fuzz/corpus/<target>);
# a target with findings kept as regression cases (data/fuzz/<target>)
# replays those too.
set(velkor_fuzz_dir ${VELKOR_ROOT}/fuzz)
function(velkor_fuzz_target target)
  set(name test_${target})
  velkor_gtest(${name} SOURCES test_fuzz_replay.cpp ${velkor_fuzz_dir}/${target}.cpp
               LIBS ${ARGN})
  target_include_directories(${name} PRIVATE ${velkor_fuzz_dir})
  target_compile_definitions(${name} PRIVATE
    VELKOR_FUZZ_SUITE=${target}
    VELKOR_FUZZ_SEEDS="${velkor_fuzz_dir}/corpus/${target}")
  set(findings ${CMAKE_CURRENT_SOURCE_DIR}/data/fuzz/${target})
  if(IS_DIRECTORY ${findings})
    target_compile_definitions(${name} PRIVATE VELKOR_FUZZ_FINDINGS="${findings}")
  endif()
endfunction()
include(${velkor_fuzz_dir}/targets.cmake)

# Direct cases for the faults the fuzz targets found.
velkor_gtest(test_fuzz_findings SOURCES test_fuzz_findings.cpp test_fuzz_limits.cpp
             LIBS velkor_cli velkor_design velkor_plot velkor_dialog)
target_include_directories(test_fuzz_findings PRIVATE ${velkor_fuzz_dir})
