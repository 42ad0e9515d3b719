# Runs the layer check on a tree that breaks its order and fails unless the check fails too and
# names each break by its file and include.
#
#   cmake -DCHECK=<LayerOrder.cmake> -DTREE=<tree> -P LayerOrderFindings.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${TREE}" -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree that breaks its order:\n${output}")
endif()
# The check wraps long lines only where it writes its heading.
string(REGEX REPLACE "\n +" " " flat "${output}")

set(expected
  # a folder that includes one above it
  "Dorvane/low/Low.h includes Dorvane/high/High.h: Dorvane/high sits above Dorvane/low"
  # a core folder that includes its own widgets
  "Dorvane/high/Panel.h includes Dorvane/high/ui/HighView.h: Dorvane/high/ui sits above Dorvane/high"
  # a folder the order leaves out
  "Dorvane/stray (of Dorvane/stray/Stray.h) has no place in"
  # peers may include each other, but not both ways
  "the includes of Dorvane/left -> Dorvane/right -> Dorvane/left form a cycle: Dorvane/left/Left.h includes Dorvane/right/Right.h Dorvane/right/Right.h includes Dorvane/left/Left.h")
foreach(finding IN LISTS expected)
  string(FIND "${flat}" "${finding}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The check did not report \"${finding}\". It said:\n${output}")
  endif()
endforeach()

# What the tree does within its order is no finding: a peer's include, an include from below, one
# of a header generated outside the tree.
foreach(allowed "Dorvane/right/Right.h includes Dorvane/low/Low.h" "Dorvane/low/Low.h includes Base/Base.h"
    "Generated.h")
  string(FIND "${flat}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The check reported \"${allowed}\", which keeps the order. It said:\n${output}")
  endif()
endforeach()
