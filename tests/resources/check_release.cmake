# The newest release listed in the AppStream data must be the version being built, so a
# version bump cannot ship without its release entry. Releases are listed newest first.
file(READ "${METAINFO}" xml)
if(NOT xml MATCHES "<release version=\"([^\"]+)\"")
    message(FATAL_ERROR "${METAINFO} lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "newest release is ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()

# The Debian package's changelog names the same version first.
file(STRINGS "${CHANGELOG}" first_entry LIMIT_COUNT 1)
if(NOT first_entry MATCHES "^orvane \\(${VERSION}\\) ")
    message(FATAL_ERROR "the package's changelog begins with '${first_entry}', not ${VERSION}")
endif()
