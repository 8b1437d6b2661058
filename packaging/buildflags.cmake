# Debian's build flags, as a Debian package build takes them from dpkg-buildflags: the
# hardening options (fortified functions, strong stack protector, read-only relocations bound
# at start-up) on top of the build type's own flags. Source paths stay whole in __FILE__: the
# tests find their data beside their sources (QFINDTESTDATA).
find_program(QUORVAN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUORVAN_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "QUORVAN_DEBIAN_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
endif()

function(quorvan_dpkg_buildflag name out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath"
                ${QUORVAN_DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

quorvan_dpkg_buildflag(CFLAGS quorvan_cflags)
quorvan_dpkg_buildflag(CXXFLAGS quorvan_cxxflags)
quorvan_dpkg_buildflag(CPPFLAGS quorvan_cppflags)
quorvan_dpkg_buildflag(LDFLAGS quorvan_ldflags)
string(APPEND CMAKE_C_FLAGS " ${quorvan_cflags} ${quorvan_cppflags}")
string(APPEND CMAKE_CXX_FLAGS " ${quorvan_cxxflags} ${quorvan_cppflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${quorvan_ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${quorvan_ldflags}")
message(STATUS "Debian build flags: ${quorvan_cxxflags} ${quorvan_cppflags} / ${quorvan_ldflags}")
