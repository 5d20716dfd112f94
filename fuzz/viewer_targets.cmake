# The viewer targets, i386 like the plug-in: clang -m32 against Debian's i386 GTK 2
# headers and libraries (the pkg-config of the i386 multiarch packages).
set(I386_FLAGS -m32)
set(I386_PKG_CONFIG_LIBDIR /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
foreach(what IN ITEMS cflags libs)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${I386_PKG_CONFIG_LIBDIR} pkg-config --${what} gtk+-2.0
        OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "no i386 gtk+-2.0 for the viewer targets (install libgtk2.0-dev:i386, or -DFUZZ_VIEWER=OFF)")
    endif()
    separate_arguments(GTK32_${what} UNIX_COMMAND "${out}")
endforeach()
# System headers: their deprecation notes are not ours to fix.
list(TRANSFORM GTK32_cflags REPLACE "^-I" "-isystem")

# Plug-in code keeps the null tests on `this` of host-string accessors (clang notes them
# all the same).
set(VIEWER_FLAGS ${I386_FLAGS} ${GTK32_cflags} -fno-delete-null-pointer-checks -Wno-undefined-bool-conversion)
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${ROOT}/host/*.cpp)
file(GLOB VIEWER_SOURCES CONFIGURE_DEPENDS ${ROOT}/htmlviewer/*.cpp)

fuzz_library(fuzz_foundation32 "${I386_FLAGS}" ${FOUNDATION_SOURCES} ${CASE_TABLE})
add_dependencies(fuzz_foundation32 fuzz_foundation)  # one generator run for the case table

# ParseURL needs only its own file and the foundation.
fuzz_target(parseurl fuzz_foundation32 "${VIEWER_FLAGS}" parseurl.cpp ${ROOT}/htmlviewer/urlparse.cpp)

# HTTPGet: the whole viewer and the host layer, talking to the scripted host, which keeps
# its strings in the stand-in host's string pool.
fuzz_library(fuzz_viewer32 "${VIEWER_FLAGS}" ${VIEWER_SOURCES} ${HOST_SOURCES})
fuzz_target(httpget "fuzz_viewer32;fuzz_foundation32" "${VIEWER_FLAGS}" httpget.cpp fake_host.cpp
            ${ROOT}/testhost/string_pool.cpp)
target_link_libraries(fuzz_httpget PRIVATE ${GTK32_libs})
target_link_directories(fuzz_httpget PRIVATE /usr/lib/i386-linux-gnu)

# The stand-in engines' handling of a page's bytes before layout (charset, bounds, the page's
# title and resources), i386 as the engines are.
fuzz_library(fuzz_pagebytes32 "${VIEWER_FLAGS}" ${ROOT}/engines/core/charset.cpp ${ROOT}/engines/core/nesting.cpp
             ${ROOT}/engines/core/page.cpp ${ROOT}/engines/core/pagepath.cpp ${ROOT}/engines/core/utf8.cpp)
fuzz_target(pagebytes fuzz_pagebytes32 "${VIEWER_FLAGS}" pagebytes.cpp)
target_link_libraries(fuzz_pagebytes PRIVATE ${GTK32_libs} gumbo)
target_link_directories(fuzz_pagebytes PRIVATE /usr/lib/i386-linux-gnu)

# The rendering core on a page's bytes: layout, style sheets, pictures, form controls and
# drawing, in a window (run under xvfb-run without a display). litehtml is the system's.
file(GLOB ENGINE_CORE_SOURCES CONFIGURE_DEPENDS ${ROOT}/engines/core/*.cpp)
foreach(what IN ITEMS cflags libs)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${I386_PKG_CONFIG_LIBDIR} pkg-config --${what} gio-2.0 libpng
        OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(ENGINE32_${what} UNIX_COMMAND "${out}")
endforeach()
list(TRANSFORM ENGINE32_cflags REPLACE "^-I" "-isystem")
set(ENGINE_FLAGS ${VIEWER_FLAGS} ${ENGINE32_cflags} -isystem /usr/include/litehtml)
fuzz_library(fuzz_engine32 "${ENGINE_FLAGS}" ${ENGINE_CORE_SOURCES})
target_include_directories(fuzz_engine32 PUBLIC ${ROOT}/engines ${ROOT}/engines/include)
target_compile_definitions(fuzz_engine32 PUBLIC GLIB_DISABLE_DEPRECATION_WARNINGS)
fuzz_target(engine "fuzz_engine32;fuzz_foundation32" "${ENGINE_FLAGS}" engine.cpp)
target_link_libraries(fuzz_engine PRIVATE ${GTK32_libs} ${ENGINE32_libs} litehtml gumbo)
target_link_directories(fuzz_engine PRIVATE /usr/lib/i386-linux-gnu)
