# Every build option of the project, in one place.
option(KV_BUILD_TESTS "Build the GoogleTest suites" ON)
option(KV_BUILD_BENCHMARKS "Build the Google Benchmark programs in bench/" ON)
option(KV_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
set(KV_SANITIZE "" CACHE STRING "Sanitizers for the whole build: '', 'address,undefined' or 'thread'")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Programs land in bin/, the add-on folder in addon/, the platform libraries
# (the stand-in for the operating system's own) in lib/.
set(KV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(KV_ADDON_DIR ${CMAKE_BINARY_DIR}/addon)
set(KV_LIB_DIR ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KV_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${KV_LIB_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "$ORIGIN/../lib")

# Environment of every test: sanitizer options with the project's
# suppressions of system libraries' lasting allocations.
set(KV_SANITIZER_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")

if(KV_BUILD_FUZZERS)
  # Coverage instrumentation for every library, so the fuzzers can find their
  # way into the code under test; the fuzzers themselves link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Link option of the shared libraries that must leave no symbol undefined.
# Under clang's sanitizers the program carries the sanitizer's run-time
# library and the shared libraries find its symbols there, so they are left
# undefined on purpose.
if(KV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(KV_NO_UNDEFINED_LINK_OPTION "")
else()
  set(KV_NO_UNDEFINED_LINK_OPTION "LINKER:--no-undefined")
endif()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=${KV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KV_SANITIZE})
endif()

if(KV_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
