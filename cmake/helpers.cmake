# Helpers shared by every folder's CMakeLists.txt.

# Warnings as errors on the project's own code.
function(kv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A shared library of the add-on folder under its external file name
# (for example DEZERUON.dll), loaded at run time by name.
function(kv_addon_library target file_name)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${file_name}
    LIBRARY_OUTPUT_DIRECTORY ${KV_ADDON_DIR}
    BUILD_RPATH "$ORIGIN/../lib")
endfunction()

# The environment every test runs in: where the build and the sources are,
# and the sanitizers' options.
set(KV_TEST_ENVIRONMENT "KV_BUILD_DIR=${CMAKE_BINARY_DIR};KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};${KV_SANITIZER_ENVIRONMENT}")

# kv_test_timeout(VAR): VAR's seconds (default 120), tripled in sanitized
# builds, which run several times slower (ThreadSanitizer most).
function(kv_test_timeout var)
  set(seconds ${${var}})
  if(NOT seconds)
    set(seconds 120)
  endif()
  if(KV_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set(${var} ${seconds} PARENT_SCOPE)
endfunction()

# kv_add_test(NAME SOURCES a.cc b.cc LIBS x y [LABELS e2e|threads] [TIMEOUT s] [SERIAL])
# One GoogleTest program registered as one ctest test. Label e2e: needs the
# lab (root, network namespaces); label threads: exercises our own threads.
# The timeout (seconds, default 120) is tripled in sanitized builds.
function(kv_add_test name)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  kv_test_timeout(T_TIMEOUT)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${KV_TEST_ENVIRONMENT}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# kv_add_benchmark(NAME SOURCES ... LIBS ...): a Google Benchmark program in bin/.
function(kv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# kv_add_fuzzer(NAME SOURCES ... LIBS ... [SEEDS dir]): a libFuzzer target
# (clang only). scripts/fuzz starts it from the files in SEEDS, by default
# the corpus/ folder beside its sources (when there is one).
function(kv_add_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SEEDS)
    set(F_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZERS ${name})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZER_LINES "${name} ${F_SEEDS}")
endfunction()
