# cmake -DCPACK_CONFIG=file -DWORK=folder -DVERSION=x.y -P DebPackage.cmake
# Builds the Debian package from the build folder's install rules, unpacks it and runs
# the installed client's --version; checks that the package carries the desktop entry,
# the icons and the documents, and that its dependencies were worked out.
file(REMOVE_RECURSE "${WORK}")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "`${ARGN}` exited with ${result}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

run(cpack -G DEB -B "${WORK}" --config "${CPACK_CONFIG}")
file(GLOB debs "${WORK}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found: ${debs}")
endif()

run(dpkg-deb --field "${debs}" Package Version Depends)
foreach(expected "Package: tavrino" "Version: ${VERSION}" "tdsodbc" "libqt6widgets6" "libodbc")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package's control fields lack \"${expected}\":\n${output}")
    endif()
endforeach()

set(root "${WORK}/root")
run(dpkg-deb -x "${debs}" "${root}")
foreach(file
        usr/bin/tavrino-devserver
        usr/share/applications/tavrino.desktop
        usr/share/icons/hicolor/scalable/apps/tavrino.svg
        usr/share/icons/hicolor/16x16/apps/tavrino.png
        usr/share/icons/hicolor/256x256/apps/tavrino.png
        usr/share/man/man1/tavrino.1.gz
        usr/share/doc/tavrino/copyright
        usr/share/doc/tavrino/changelog.gz)
    if(NOT EXISTS "${root}/${file}")
        message(FATAL_ERROR "the package lacks /${file}")
    endif()
endforeach()

run("${root}/usr/bin/tavrino" --version)
if(NOT output STREQUAL "tavrino ${VERSION}\n")
    message(FATAL_ERROR "the installed client printed \"${output}\"")
endif()
