# What the -P check scripts of this folder share.
#
# require(VAR...): stops unless every VAR was given with -D.
# run(WHAT COMMAND...): runs COMMAND, stops naming WHAT with its output
# when it fails; its standard output is left in run_out.
macro(require)
  foreach(v ${ARGN})
    if(NOT DEFINED ${v})
      message(FATAL_ERROR "${v} not given")
    endif()
  endforeach()
endmacro()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()
