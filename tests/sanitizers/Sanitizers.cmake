# Builds every target with AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
# and sets TARLIS_SANITIZER_ENVIRONMENT: the run-time settings every test gets, so that any
# report — a bad access, undefined behaviour or a leak — ends the test with a failure.
# Included from the top-level CMakeLists.txt, before any target, when TARLIS_SANITIZE is on, and
# by fuzz/Instrumentation.cmake for the fuzz build.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(FATAL_ERROR "TARLIS_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
endif()

set(TARLIS_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_compile_options(${TARLIS_SANITIZER_FLAGS})
# Programming errors that a release build only refuses quietly end the program here, as in a
# debug build.
add_compile_definitions(TARLIS_CHECKED_BUILD)
add_link_options(${TARLIS_SANITIZER_FLAGS})

set(TARLIS_LSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/lsan.supp")

# abort_on_error: a report kills the process with SIGABRT, which no test can mistake for a pass.
# The leak check runs when a program exits; the suppressions name only libraries that are not ours.
# strict_string_checks stays off: libxkbcommon-x11 copies names out of X replies with strndup()
# and an exact length, which is correct but which that check reports as an overflow.
set(TARLIS_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=${TARLIS_LSAN_SUPPRESSIONS}:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1"
)
