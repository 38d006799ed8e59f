# What the velkor build and the fuzz project (fuzz/CMakeLists.txt) share:
# the folders of the tree, the arithmetic and warning flags, and
# velkor_library(), the one way a library folder declares its library.
include_guard(GLOBAL)
include(GNUInstallDirs)

# The repository's root: every library's include root, so that
# "plot/plot.h" is found whichever project builds the folders.
get_filename_component(VELKOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The folders that build the libraries and programs, in dependency order:
# each adds its targets with velkor_library() or add_executable().
set(VELKOR_FOLDERS dialog cli cache plot design graph polar render all programs mom nec cutlist)

# The printed digits depend on every product and sum being rounded as
# written: no fused multiply-add, no fast-math.
set(VELKOR_COMPILE_FLAGS -ffp-contract=off -fno-fast-math -Wall -Wextra)

# velkor_library(NAME [INTERNAL] SOURCES files... [LINKS targets...]
#                [PRIVATE_LINKS libs...]): the library velkor_NAME of the
# folder being read, with the alias velkor::NAME and the repository root
# as its include root.  A library that is not INTERNAL is part of the
# installed package (with its header NAME/NAME.h) when VELKOR_INSTALL is on;
# an INTERNAL one is static and serves the programs and the tests only.
function(velkor_library name)
  cmake_parse_arguments(L "INTERNAL" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  set(target velkor_${name})
  if(L_INTERNAL)
    add_library(${target} STATIC ${L_SOURCES})
  else()
    add_library(${target} ${L_SOURCES})
  endif()
  add_library(velkor::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${VELKOR_ROOT}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/velkor>)
  target_link_libraries(${target} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  if(VELKOR_INSTALL AND NOT L_INTERNAL)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkor/${name})
    install(TARGETS ${target} EXPORT velkorTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endfunction()
