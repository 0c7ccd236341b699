# Helpers for the per-folder libraries.

set(CORVANE_LIBRARIES "")

add_library(corvane_headers INTERFACE)
target_include_directories(corvane_headers INTERFACE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})

# corvane_folder_library(NAME DIR [EXCLUDE file...]): a static library of the
# C and C++ sources directly in DIR (not its sub-folders).  Folders without
# sources yet make no target.
function(corvane_folder_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC corvane_headers PkgConfig::XFONT2 PkgConfig::XAU
                        PkgConfig::XDMCP PNG::PNG)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    # A folder may add its own settings (forced includes, per-depth builds).
    include(${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
  endif()
  set(CORVANE_LIBRARIES ${CORVANE_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

# corvane_all: every folder library, linked as one group so that calls in
# both directions between folders resolve.
function(corvane_link_group)
  add_library(corvane_all INTERFACE)
  target_link_libraries(corvane_all INTERFACE corvane_headers
      "-Wl,--start-group" ${CORVANE_LIBRARIES} "-Wl,--end-group"
      PkgConfig::XFONT2 PkgConfig::XAU PkgConfig::XDMCP PNG::PNG m)
  foreach(lib ${CORVANE_LIBRARIES})
    add_dependencies(corvane_all ${lib})
  endforeach()
endfunction()
