# The wording of the About window belongs to whoever ships the program: set these at configure
# time (cmake -DTARLIS_ABOUT_EMAIL1=... or ccmake) instead of editing the code. The addresses end
# up in mailto: and http:// links, so they are checked here, before anything is built.

set(TARLIS_ABOUT_TITLE1 "Общероссийский классификатор видов"
    CACHE STRING "About window: first line of the classifier's full name")
set(TARLIS_ABOUT_TITLE2 "экономической деятельности  v1.0"
    CACHE STRING "About window: rest of the classifier's full name, two blanks and the version")
set(TARLIS_ABOUT_COPYRIGHT "© 2026 ООО «Пример»"
    CACHE STRING "About window: copyright notice of the organisation that makes the program")
set(TARLIS_ABOUT_ORGANISATION2 "АО «Пример-Софт»"
    CACHE STRING "About window: name of the second organisation")
set(TARLIS_ABOUT_EMAIL1 "info@example.org"
    CACHE STRING "About window: e-mail address at the first organisation (local@host)")
set(TARLIS_ABOUT_EMAIL2 "soft@example.net"
    CACHE STRING "About window: e-mail address at the second organisation (local@host)")
set(TARLIS_ABOUT_SITE1 "example.org"
    CACHE STRING "About window: web site of the first organisation (host name only)")
set(TARLIS_ABOUT_SITE2 "www.example.net/tarlis"
    CACHE STRING "About window: page about the program on the second organisation's site (host/path)")

set(_tarlis_host "[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?")

function(_tarlis_about_require name pattern wanted)
    if(NOT "${${name}}" MATCHES "${pattern}")
        message(FATAL_ERROR "${name} must be ${wanted}; it is \"${${name}}\".")
    endif()
endfunction()

foreach(_tarlis_text TARLIS_ABOUT_TITLE1 TARLIS_ABOUT_TITLE2 TARLIS_ABOUT_COPYRIGHT TARLIS_ABOUT_ORGANISATION2)
    _tarlis_about_require(${_tarlis_text} "[^ ]" "a text that is not blank")
endforeach()
_tarlis_about_require(TARLIS_ABOUT_TITLE2 "[^ ]  v1\\.0$" "the rest of the name ending in two blanks and \"v1.0\"")
foreach(_tarlis_mail TARLIS_ABOUT_EMAIL1 TARLIS_ABOUT_EMAIL2)
    _tarlis_about_require(${_tarlis_mail} "^[A-Za-z0-9._%+-]+@${_tarlis_host}$"
        "a plain ASCII e-mail address local@host, without spaces or a scheme")
endforeach()
_tarlis_about_require(TARLIS_ABOUT_SITE1 "^${_tarlis_host}$"
    "a plain ASCII host name, without spaces, scheme or path")
_tarlis_about_require(TARLIS_ABOUT_SITE2 "^${_tarlis_host}/[A-Za-z0-9._~/%+=:@-]+$"
    "a plain ASCII host name and path (host/path), without spaces or a scheme")

# The texts as C string literals for the configured header.
foreach(_tarlis_setting TITLE1 TITLE2 COPYRIGHT ORGANISATION2 EMAIL1 EMAIL2 SITE1 SITE2)
    string(REPLACE "\\" "\\\\" _tarlis_literal "${TARLIS_ABOUT_${_tarlis_setting}}")
    string(REPLACE "\"" "\\\"" _tarlis_literal "${_tarlis_literal}")
    set(TARLIS_ABOUT_${_tarlis_setting}_LITERAL "\"${_tarlis_literal}\"")
endforeach()
