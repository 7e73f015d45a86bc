# What the Windows module needs beyond the shared setup: Debian's JUCE expects
# system zlib, libpng and libjpeg; the runtimes are linked in statically so only
# system DLLs are imported; JUCE adds no version resource to plug-ins.

set(PLIMVARE_WIN_DEPS_DIR "${CMAKE_SOURCE_DIR}/build-windows-deps/prefix" CACHE PATH
    "Prefix of the cross-built static libpng and libjpeg")

set(winImageLibs
    ${PLIMVARE_WIN_DEPS_DIR}/lib/libpng16.a
    ${PLIMVARE_WIN_DEPS_DIR}/lib/libjpeg.a)
foreach(lib IN LISTS winImageLibs)
    if(NOT EXISTS ${lib})
        message(FATAL_ERROR "${lib} is missing: run scripts/windows-deps.sh")
    endif()
endforeach()

find_library(PLIMVARE_WIN_ZLIB NAMES libz.a REQUIRED)

target_include_directories(Plimvare PRIVATE ${PLIMVARE_WIN_DEPS_DIR}/include)
# libpng needs zlib after it on the link line.
target_link_libraries(Plimvare PRIVATE ${winImageLibs} ${PLIMVARE_WIN_ZLIB})

# JUCE's larger modules exceed the default COFF section count.
target_compile_options(Plimvare PUBLIC -Wa,-mbig-obj)

# Windows' loader finds no DLL beside the module, so the C and C++ runtimes are
# linked in; the shipped file carries no symbol table.
target_link_options(Plimvare_VST3 PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

string(REPLACE "." "," PLIMVARE_VERSION_COMMAS "${PLIMVARE_VERSION},0")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${CMAKE_BINARY_DIR}/PlimvareVersion.rc @ONLY)
target_sources(Plimvare_VST3 PRIVATE ${CMAKE_BINARY_DIR}/PlimvareVersion.rc)
