# Installs the build into a staging root, as a package build does, and checks that every file
# the desktop entry and the AppStream data name has landed where the desktop looks for it.
file(REMOVE_RECURSE "${STAGE_DIR}")
set(ENV{DESTDIR} "${STAGE_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(root "${STAGE_DIR}/usr")

function(require path)
    if(NOT EXISTS "${root}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endfunction()

# The value of one key of the installed desktop entry.
function(desktop_key key out)
    file(STRINGS "${root}/share/applications/io.github.orvane.Orvane.desktop" line
        REGEX "^${key}=")
    string(REPLACE "${key}=" "" value "${line}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

require(share/applications/io.github.orvane.Orvane.desktop)
require(share/metainfo/io.github.orvane.Orvane.metainfo.xml)

# The desktop entry's icon, and the one the sound mixer looks up by the engine's client name.
desktop_key(Icon icon)
foreach(name ${icon} ${SOUND_ICON})
    require(share/icons/hicolor/scalable/apps/${name}.svg)
    foreach(size 16 32 48 64 128 256)
        set(png share/icons/hicolor/${size}x${size}/apps/${name}.png)
        require(${png})
        # Width and height follow the 8-byte signature and the IHDR chunk's length and type.
        file(READ "${root}/${png}" width HEX OFFSET 16 LIMIT 4)
        file(READ "${root}/${png}" height HEX OFFSET 20 LIMIT 4)
        math(EXPR width "0x${width}")
        math(EXPR height "0x${height}")
        if(NOT width EQUAL size OR NOT height EQUAL size)
            message(FATAL_ERROR "${png} is ${width}x${height}")
        endif()
    endforeach()
endforeach()

file(READ "${root}/share/metainfo/io.github.orvane.Orvane.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">io.github.orvane.Orvane.desktop<")
    message(FATAL_ERROR "the AppStream data does not launch the installed desktop entry")
endif()
desktop_key(Exec exec)
if(NOT metainfo MATCHES "<binary>${exec}</binary>")
    message(FATAL_ERROR "the AppStream data does not provide the binary ${exec}")
endif()

# A launcher waits for the end of its startup notification only where the entry asks for it.
desktop_key(StartupNotify notify)
if(NOT notify STREQUAL "true")
    message(FATAL_ERROR "the desktop entry does not ask for startup notification")
endif()

if(NOT exec STREQUAL EXECUTABLE)
    message(FATAL_ERROR "the desktop entry runs ${exec}, the build installs ${EXECUTABLE}")
endif()
require(bin/${EXECUTABLE})
execute_process(COMMAND readelf --section-headers "${root}/bin/${EXECUTABLE}"
    OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read the installed ${EXECUTABLE}")
endif()
foreach(section .symtab .debug_info)
    if(sections MATCHES "\\${section} ")
        message(FATAL_ERROR "the installed ${EXECUTABLE} is not stripped: it has ${section}")
    endif()
endforeach()
