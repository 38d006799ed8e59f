# Tests of velkor-opt: the design values, the model, the cache, the search
# and the checkpoint in one program; the program end to end (reproducible
# for any --jobs and MPI processes, resume after a signal, the pick again
# through velkor and velkor-nec, bad input) in another.  Small designs and
# tiny budgets: each test a second or two.
velkor_gtest(test_opt
  SOURCES test_opt.cpp
  LIBS velkor_opt)
target_compile_definitions(test_opt PRIVATE
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_EXE="$<TARGET_FILE:velkor>")
add_dependencies(test_opt velkor)

velkor_gtest(test_opt_run
  SOURCES test_opt_run.cpp
  LIBS velkor_opt)
target_compile_definitions(test_opt_run PRIVATE
  VELKOR_EXAMPLES="${VELKOR_ROOT}/examples"
  VELKOR_EXE="$<TARGET_FILE:velkor>"
  VELKOR_NEC_EXE="$<TARGET_FILE:velkor-nec>"
  VELKOR_OPT_EXE="$<TARGET_FILE:velkor-opt>"
  VELKOR_SANITIZED=$<BOOL:${VELKOR_SANITIZE}>)
add_dependencies(test_opt_run velkor velkor-nec velkor-opt)
