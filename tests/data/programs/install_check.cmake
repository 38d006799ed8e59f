# Installs a built tree into a scratch prefix, builds the outside project
# against it and runs that project's program and the installed programs.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK=... -DCXX=... -DBUILD_TYPE=... -DVERSION=...
#         [-DSAN_FLAGS=...] -P install_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)
require(BUILD_DIR SOURCE_DIR WORK CXX BUILD_TYPE VERSION)

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/velkor/dialog/dialog.h include/velkor/plot/plot.h
          include/velkor/graph/graph.h include/velkor/polar/polar.h
          include/velkor/render/render.h
          bin/velkor-graph bin/velkor-pattern bin/velkor-render bin/velkor-build
          share/velkor/tubes.csv)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

run("configure outside project" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${SAN_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SAN_FLAGS}")
run("build outside project" ${CMAKE_COMMAND} --build ${WORK}/build)

execute_process(COMMAND ${WORK}/build/outside WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "outside program failed (${rc}):\n${out}\n${err}")
endif()
file(READ ${WORK}/outside.plt plot)
string(FIND "${plot}" "IN;" at)
string(FIND "${plot}" "SI" size_at)  # the line after "IN;"
if(NOT at EQUAL 0 OR size_at LESS 4 OR size_at GREATER 5)
  message(FATAL_ERROR "outside.plt does not start a plot ready for lettering:\n${plot}")
endif()
file(READ ${WORK}/outside.svg svg LIMIT 200)
string(FIND "${svg}" "<svg" at)
if(at LESS 0)
  message(FATAL_ERROR "outside.svg is no picture:\n${svg}")
endif()
message(STATUS "${out}")

run("installed velkor-pattern --help" ${prefix}/bin/velkor-pattern --help)
string(FIND "${run_out}" "Usage: velkor-pattern" at)
if(at LESS 0)
  message(FATAL_ERROR "velkor-pattern --help printed:\n${run_out}")
endif()
run("installed velkor-graph --help" ${prefix}/bin/velkor-graph --help)

# A manual page for each program, under share/man/man1, that man renders
# with the program's name, its options and its exit statuses.
foreach(prog velkor velkor-graph velkor-pattern velkor-nec velkor-render velkor-build velkor-web)
  set(page ${prefix}/share/man/man1/${prog}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "not installed: share/man/man1/${prog}.1")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MANPAGER=cat PAGER=cat
                          man -l ${page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "man -l ${prog}.1 failed (${rc}):\n${err}")
  endif()
  foreach(want "${prog}" "--help" "--version" "Exit status" "${VERSION}")
    string(FIND "${out}" "${want}" at)
    if(at LESS 0)
      message(FATAL_ERROR "man -l ${prog}.1 does not show '${want}':\n${out}")
    endif()
  endforeach()
endforeach()
