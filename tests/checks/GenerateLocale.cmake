# Compiles the locale NAME (for example de_DE.UTF-8) into DIR, for tests run with LOCPATH=DIR, so that
# they run under it on a machine that has not generated it. Once there, it is not compiled again.
if(EXISTS "${DIR}/${NAME}/LC_NUMERIC")
  return()
endif()
string(FIND "${NAME}" "." dot)
string(SUBSTRING "${NAME}" 0 ${dot} source)
math(EXPR after "${dot} + 1")
string(SUBSTRING "${NAME}" ${after} -1 charmap)
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND localedef -i "${source}" -f "${charmap}" "${DIR}/${NAME}"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT EXISTS "${DIR}/${NAME}/LC_NUMERIC")
  message(FATAL_ERROR "Could not compile the locale ${NAME} (localedef: ${result}): ${errors}")
endif()
