# Installs the build into a scratch prefix and checks that a desktop finds the program there:
# the programs, the menu entry, the software-centre record, and icons of the sizes their folders
# promise. Run with -DBUILD_DIR, -DPREFIX, -DBINDIR, -DDATADIR, -DDESKTOP_ID.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(desktop_file "${PREFIX}/${DATADIR}/applications/${DESKTOP_ID}.desktop")
set(metainfo_file "${PREFIX}/${DATADIR}/metainfo/${DESKTOP_ID}.metainfo.xml")
foreach(path "${BINDIR}/tarlis" "${BINDIR}/tarlis-import" "${desktop_file}" "${metainfo_file}")
    if(NOT IS_ABSOLUTE "${path}")
        set(path "${PREFIX}/${path}")
    endif()
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

file(STRINGS "${desktop_file}" exec REGEX "^Exec=")
file(STRINGS "${desktop_file}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS "${PREFIX}/${BINDIR}/${exec}")
    message(FATAL_ERROR "the menu entry starts \"${exec}\", which is not installed in ${BINDIR}")
endif()

foreach(size 64 256)
    set(png "${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/${icon}.png")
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
