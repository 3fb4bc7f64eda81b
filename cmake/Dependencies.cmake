find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Sql Network Test Charts)
set(CMAKE_AUTOMOC ON)

# msgpack-cxx: an independent encoder and decoder to hold ours to, for
# the tests and benchmarks only. Header-only; its exported target drags in
# Boost, which we do not use, so we declare our own interface target.
if(REC_BUILD_TESTS OR REC_BUILD_BENCHMARKS)
  find_path(MSGPACK_INCLUDE_DIR msgpack.hpp REQUIRED)
  add_library(msgpack_cxx INTERFACE)
  target_include_directories(msgpack_cxx SYSTEM INTERFACE ${MSGPACK_INCLUDE_DIR})
  target_compile_definitions(msgpack_cxx INTERFACE MSGPACK_NO_BOOST MSGPACK_DEFAULT_API_VERSION=3)
endif()

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# The application server tells systemd when it is ready, reloading, stopping and alive.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

if(REC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(REC_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
