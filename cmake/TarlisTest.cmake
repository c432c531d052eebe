# Every test is added here, so that each gets the same limits and, in a sanitizer build, the
# sanitizers' settings (for the test and every program it starts):
#   tarlis_add_test(<name> SOURCES <files>... [LIBRARIES <targets>...] [DEFINITIONS <defs>...] [SCREEN])
#       a QtTest program, run without a screen, or with SCREEN on a private X server of its own
#       (xvfb-run, package xvfb) with no session bus;
#   tarlis_add_test(<name> COMMAND <command> <arguments>...)
#       a script or a tool run as it is (a test that needs a screen starts its own);
# and for either: [DEPENDS <targets>...] [ENVIRONMENT <var=value>...] [TIMEOUT <seconds>]
#   [PROPERTIES <property> <value>...].
function(tarlis_add_test name)
    cmake_parse_arguments(ARG "SCREEN" "TIMEOUT" "SOURCES;LIBRARIES;DEFINITIONS;COMMAND;DEPENDS;ENVIRONMENT;PROPERTIES" ${ARGN})
    if(ARG_SOURCES)
        qt_add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE Qt6::Test tarlis_testsupport ${ARG_LIBRARIES})
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
        if(ARG_DEPENDS)
            add_dependencies(${name} ${ARG_DEPENDS})
        endif()
        if(ARG_SCREEN)
            # Nothing may start a message bus that outlives the test.
            set(command xvfb-run --auto-servernum "--server-args=-screen 0 1280x1024x24 -nolisten tcp"
                $<TARGET_FILE:${name}>)
            list(PREPEND ARG_ENVIRONMENT QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:)
        else()
            set(command ${name})
            list(PREPEND ARG_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        endif()
    elseif(ARG_COMMAND)
        set(command ${ARG_COMMAND})
    else()
        message(FATAL_ERROR "tarlis_add_test(${name}): give SOURCES or COMMAND")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    list(APPEND ARG_ENVIRONMENT ${TARLIS_SANITIZER_ENVIRONMENT})
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${ARG_ENVIRONMENT}"
        TIMEOUT ${ARG_TIMEOUT}
        ${ARG_PROPERTIES})
endfunction()
