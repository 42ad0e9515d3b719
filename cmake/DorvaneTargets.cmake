# Helpers shared by every target of the project.

# Warnings are errors in the project's own code; third-party headers come in as system headers.
function(dorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12's optimiser reports these from inside libstdc++'s string code where no overflow exists
  # (GCC bugs 105329, 105651), and maybe-uninitialized from copies of a std::optional (GCC bug 80635);
  # they stay warnings so that Release builds are not blocked by them.
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=stringop-overflow -Wno-error=restrict -Wno-error=array-bounds
    -Wno-error=maybe-uninitialized>)
endfunction()

# Collects the .cpp files below `dir`. Files inside a `ui` folder belong to the Qt layer:
# LAYER core leaves them out, LAYER ui keeps only them. A new file needs no CMake edit.
function(dorvane_sources out dir layer)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(picked "")
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(rel MATCHES "(^|/)ui/")
      set(is_ui TRUE)
    else()
      set(is_ui FALSE)
    endif()
    if((layer STREQUAL "ui" AND is_ui) OR (layer STREQUAL "core" AND NOT is_ui))
      list(APPEND picked "${f}")
    endif()
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# A static library from globbed sources; an empty layer still yields a linkable target.
function(dorvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(NOT srcs)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// ${name} has no sources yet.\n")
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  dorvane_warnings(${name})
endfunction()
