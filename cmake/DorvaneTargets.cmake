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
  # g++ 12 at -O2 takes Asio's recycled coroutine frames (allocated with aligned_alloc, given back
  # through the frame's sized operator delete) for a mismatched new and delete; they match.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
endfunction()

# A library or test program compiled in batches of sources (see DORVANE_UNITY_BUILD). A source's
# anonymous namespace and its file-scope using-directives then span its batch, so helper names there
# must not repeat within a target.
function(dorvane_unity target)
  if(NOT DORVANE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # Every source of a batch is an included file to g++, which then warns when a type of the
  # source's anonymous namespace sits in a coroutine frame, as if a header had put it there.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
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
  dorvane_unity(${name})
endfunction()
