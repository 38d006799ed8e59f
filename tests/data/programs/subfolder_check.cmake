# Configures and builds the host project of subfolder/, which adds velkor
# as a subfolder, with GoogleTest and Google Benchmark out of its reach,
# and runs its program.
#
#   cmake -DVELKOR_SOURCE=... -DSOURCE_DIR=... -DWORK=... -DCXX=... -P subfolder_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)
require(VELKOR_SOURCE SOURCE_DIR WORK CXX)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run("configure the host project" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK}/build
    -DVELKOR_SOURCE=${VELKOR_SOURCE} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
run("build the host program" ${CMAKE_COMMAND} --build ${WORK}/build --target host -j 4)
execute_process(COMMAND ${WORK}/build/host WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
file(READ ${WORK}/host.plt plot)
string(FIND "${plot}" "IN;" at)
if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
  message(FATAL_ERROR "the host program drew no plot file (${rc}):\n${plot}")
endif()
