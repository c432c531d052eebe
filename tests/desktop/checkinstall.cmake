# Installs the build into a scratch root, as a package does (DESTDIR, the configured prefix), and
# checks that a desktop finds the program there: the programs, the classifier in the folder the
# menu entry starts the program in, the menu entry, the software-centre record, icons of the sizes
# their folders promise, the manual pages in English and Russian, the user's guide. Then checks
# that an install under another prefix, which the menu entry does not name, is refused before
# anything is written.
# Run with -DBUILD_DIR, -DROOT, -DINSTALL_PREFIX, -DBINDIR, -DDATADIR, -DMANDIR, -DDESKTOP_ID,
# -DICON_SIZES (a list joined by commas).

file(REMOVE_RECURSE "${ROOT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${ROOT}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(prefix "${ROOT}${INSTALL_PREFIX}")
set(desktop_file "${prefix}/${DATADIR}/applications/${DESKTOP_ID}.desktop")
set(metainfo_file "${prefix}/${DATADIR}/metainfo/${DESKTOP_ID}.metainfo.xml")
foreach(path "${prefix}/${BINDIR}/tarlis" "${prefix}/${BINDIR}/tarlis-import" "${desktop_file}" "${metainfo_file}"
        "${prefix}/${MANDIR}/man1/tarlis.1.gz" "${prefix}/${MANDIR}/man1/tarlis-import.1.gz"
        "${prefix}/${MANDIR}/ru/man1/tarlis.1.gz" "${prefix}/${MANDIR}/ru/man1/tarlis-import.1.gz"
        "${prefix}/${DATADIR}/doc/tarlis/guide.md.gz")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

function(entry_value key out)
    file(STRINGS "${desktop_file}" line REGEX "^${key}=")
    string(REGEX REPLACE "^${key}=" "" line "${line}")
    set(${out} "${line}" PARENT_SCOPE)
endfunction()
entry_value(Exec exec)
entry_value(Icon icon)
entry_value(Path path)
string(REGEX REPLACE " .*" "" exec "${exec}")
if(NOT EXISTS "${prefix}/${BINDIR}/${exec}")
    message(FATAL_ERROR "the menu entry starts \"${exec}\", which is not installed in ${BINDIR}")
endif()
if(NOT path STREQUAL "${INSTALL_PREFIX}/${DATADIR}/tarlis")
    message(FATAL_ERROR "the menu entry starts the program in \"${path}\", not ${INSTALL_PREFIX}/${DATADIR}/tarlis")
endif()
if(NOT EXISTS "${ROOT}${path}/BASE/tarlis.db")
    message(FATAL_ERROR "the menu entry's folder ${path} holds no BASE/tarlis.db")
endif()

string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
foreach(size IN LISTS ICON_SIZES)
    set(png "${prefix}/${DATADIR}/icons/hicolor/${size}x${size}/apps/${icon}.png")
    if(NOT EXISTS "${png}")
        message(FATAL_ERROR "icon \"${icon}\" of the menu entry not installed at ${png}")
    endif()
    # Width and height are the two big-endian words after the PNG signature and chunk header.
    file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width_hex)
    string(SUBSTRING "${header}" 8 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png} is ${width} × ${height}, not ${size} × ${size}")
    endif()
endforeach()

file(READ "${metainfo_file}" metainfo)
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">${DESKTOP_ID}\\.desktop</launchable>")
    message(FATAL_ERROR "the software-centre record does not launch ${DESKTOP_ID}.desktop")
endif()

set(elsewhere "${ROOT}-elsewhere")
file(REMOVE_RECURSE "${elsewhere}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${elsewhere}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "configured for the prefix ${INSTALL_PREFIX}")
    message(FATAL_ERROR "an install under ${elsewhere}, which the menu entry does not name, was not refused "
        "(${result}):\n${output}")
endif()
if(EXISTS "${elsewhere}")
    message(FATAL_ERROR "the refused install under ${elsewhere} wrote files there")
endif()
