# Included from the top-level CMakeLists.txt when TARLIS_BUILD_FUZZERS is on, before any target
# is made: the code the fuzz targets drive is instrumented for libFuzzer's coverage feedback and
# checked by AddressSanitizer and UndefinedBehaviorSanitizer. libFuzzer comes with Clang only.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "TARLIS_BUILD_FUZZERS needs Clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}: the fuzz "
        "targets are left out. Configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++.")
    set(TARLIS_FUZZERS_SUPPORTED OFF)
    if(TARLIS_SANITIZE)
        include(${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/Sanitizers.cmake)
    endif()
    return()
endif()

set(TARLIS_FUZZERS_SUPPORTED ON)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/Sanitizers.cmake)
add_compile_options(-fsanitize=fuzzer-no-link)
