# Every dependency comes from Debian's packages; the setup verb of ./dorvane installs them.
find_package(Boost 1.81...<1.82 CONFIG REQUIRED COMPONENTS json url system filesystem thread program_options)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus)
if(DORVANE_TESTS)
  # The view tests drive widgets with QTest's clicks and keys.
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
