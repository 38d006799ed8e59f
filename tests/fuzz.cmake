# The fuzz targets' kept inputs, replayed by the ordinary build (and so
# under the sanitizers too): one test program a target, built from the
# target's own source.  Every target replays its seeds (fuzz/corpus/<target>);
# a target with findings kept as regression cases (data/fuzz/<target>)
# replays those too.
set(velkor_fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
function(velkor_fuzz_replay target)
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

velkor_fuzz_replay(fuzz_freeform velkor_all)
velkor_fuzz_replay(fuzz_fields velkor_dialog)
velkor_fuzz_replay(fuzz_title velkor_all)
velkor_fuzz_replay(fuzz_velkor velkor_all)
velkor_fuzz_replay(fuzz_draw velkor_all)
velkor_fuzz_replay(fuzz_graph_draw velkor_all)
velkor_fuzz_replay(fuzz_dialogues velkor_all)
velkor_fuzz_replay(fuzz_graph_file velkor_programs velkor_all)
velkor_fuzz_replay(fuzz_pattern_file velkor_programs velkor_all)
velkor_fuzz_replay(fuzz_plot_size velkor_all)
velkor_fuzz_replay(fuzz_hpgl velkor_render)

# Direct cases for the faults the fuzz targets found.
velkor_gtest(test_fuzz_findings SOURCES test_fuzz_findings.cpp test_fuzz_limits.cpp
             LIBS velkor_programs velkor_design velkor_plot velkor_dialog)
target_include_directories(test_fuzz_findings PRIVATE ${velkor_fuzz_dir})
