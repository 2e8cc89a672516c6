# SDL2_image, SDL2_mixer, SDL2_ttf and curl built from Debian's source of the
# installed versions with only what the game uses, and linked statically (QUARVEL_TRIMMED_LIBS, on
# in the release build). The distribution's shared builds carry every codec and desktop service
# their users might want: linked to them, the game maps 111 objects before main (SDL2 alone maps
# 54), and mapping and initialising them is most of an empty program's launch. A phone build makes
# the same choice: it builds SDL's satellites and curl itself, with the formats the game loads.
#
# What each build keeps (the rest is switched off):
#   - SDL2_image: PNG through libpng (as Debian's build, which also saves the screenshots) and SVG
#     (its own rasteriser); no BMP, GIF, JPEG, TGA, ... The game loads PNG and SVG only.
#   - SDL2_mixer: Ogg Vorbis through libvorbisfile (as Debian's build: the clips and the music are
#     OGG) and WAVE; no FLAC, MOD, MP3, MIDI, Opus, external player.
#   - SDL2_ttf without HarfBuzz (Debian's has it, and with it GLib and Graphite): the game sets
#     no script, direction or font feature, and its texts are Latin with a few symbols. Every line
#     of every shipped text (3,623 lines, both faces, 12 to 48 px) draws the same pixels with and
#     without it.
#   - curl: HTTP and HTTPS on OpenSSL (the library the trust store uses), IPv6, the threaded
#     resolver. No other protocol, no HTTP/2 (the collector speaks HTTP/1.1), no compression (the
#     game asks for none), no IDN, public-suffix list, SSH, LDAP, Kerberos.
# FreeType, libpng, zlib, brotli, libvorbis and libogg are the distribution's static archives.
# SDL2 itself, OpenSSL and the C++ runtime stay shared, as in every other tree.
#
# Sources come from `apt-get source PACKAGE=VERSION` (the version of the installed -dev package;
# apt checks it against the signed archive index and dpkg-source applies Debian's patches), fetched
# once into the build tree at configure time, as the fuzz tree gets curl and SQLite (scripts/setup
# adds the deb-src entries). Each library is an ExternalProject installed into one prefix in the
# build tree, compiled at -O2 (the distribution's level: the SVG rasteriser and the decoders keep
# their speed) with sections the game's --gc-sections can drop.
#
# Defines QUARVEL_SDL2_IMAGE, QUARVEL_SDL2_MIXER, QUARVEL_SDL2_TTF and QUARVEL_CURL: the targets to
# link, either these builds or the system's shared libraries (pkg-config) when the option is off.

option(QUARVEL_TRIMMED_LIBS "Build SDL2_image, SDL2_mixer, SDL2_ttf and curl from source with only what the game uses, statically" OFF)

if(NOT QUARVEL_TRIMMED_LIBS)
    pkg_check_modules(QUARVEL_SYSTEM_SDL2_IMAGE REQUIRED IMPORTED_TARGET GLOBAL SDL2_image)
    pkg_check_modules(QUARVEL_SYSTEM_SDL2_MIXER REQUIRED IMPORTED_TARGET GLOBAL SDL2_mixer)
    pkg_check_modules(QUARVEL_SYSTEM_SDL2_TTF REQUIRED IMPORTED_TARGET GLOBAL SDL2_ttf)
    set(QUARVEL_SDL2_IMAGE PkgConfig::QUARVEL_SYSTEM_SDL2_IMAGE)
    set(QUARVEL_SDL2_MIXER PkgConfig::QUARVEL_SYSTEM_SDL2_MIXER)
    set(QUARVEL_SDL2_TTF PkgConfig::QUARVEL_SYSTEM_SDL2_TTF)
    # 7.85 brings CURLOPT_PROTOCOLS_STR, which the protocol restriction relies on.
    find_package(CURL 7.85 QUIET)
    if(CURL_FOUND AND TARGET CURL::libcurl)
        set(QUARVEL_CURL CURL::libcurl)
    else()
        pkg_check_modules(QUARVEL_SYSTEM_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl>=7.85)
        set(QUARVEL_CURL PkgConfig::QUARVEL_SYSTEM_CURL)
    endif()
    return()
endif()
if(QUARVEL_FUZZ OR QUARVEL_SANITIZE)
    message(FATAL_ERROR "QUARVEL_TRIMMED_LIBS is for the release build (the sanitizer tree builds its own curl)")
endif()

include(ExternalProject)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(QUARVEL_TRIMMED_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)

set(quarvel_trimmed_root ${PROJECT_BINARY_DIR}/_deps/trimmed)
set(quarvel_trimmed_prefix ${quarvel_trimmed_root}/prefix)
file(MAKE_DIRECTORY ${quarvel_trimmed_prefix}/include/SDL2)

# quarvel_trimmed_source(DEV_PACKAGE SOURCE_PACKAGE OUT): fetches Debian's source of the installed
# DEV_PACKAGE (built from SOURCE_PACKAGE) once, and sets OUT to the unpacked folder.
function(quarvel_trimmed_source dev source out)
    execute_process(COMMAND dpkg-query -W -f=\${source:Version}\n ${dev}
        OUTPUT_VARIABLE version RESULT_VARIABLE query ERROR_QUIET)
    # One line per architecture installed (a cross tree adds arm64's): they are one version.
    string(REGEX REPLACE "\n.*" "" version "${version}")
    if(NOT query EQUAL 0 OR version STREQUAL "")
        message(FATAL_ERROR "trimmed libraries: ${dev} is not installed (run scripts/setup)")
    endif()
    # 2.6.3+dfsg-1 -> 2.6.3+dfsg: the folder dpkg-source unpacks into is SOURCE-UPSTREAM.
    string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
    string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
    set(root ${quarvel_trimmed_root}/${source})
    set(dir ${root}/${source}-${upstream})
    set(stamp ${root}/fetched-version)
    set(fetched "")
    if(EXISTS ${stamp})
        file(READ ${stamp} fetched)
    endif()
    if(NOT fetched STREQUAL version OR NOT EXISTS ${dir}/CMakeLists.txt)
        message(STATUS "trimmed libraries: fetching Debian's source of ${source} ${version}")
        file(REMOVE_RECURSE ${root})
        file(MAKE_DIRECTORY ${root})
        execute_process(COMMAND apt-get source -q ${source}=${version}
            WORKING_DIRECTORY ${root} RESULT_VARIABLE step OUTPUT_VARIABLE step_out ERROR_VARIABLE step_out)
        if(NOT step EQUAL 0 OR NOT EXISTS ${dir}/CMakeLists.txt)
            message(FATAL_ERROR "trimmed libraries: `apt-get source ${source}=${version}` failed "
                "(scripts/setup, run as root, adds the deb-src entries it needs):\n${step_out}")
        endif()
        # The archives and Debian's packaging are not needed once unpacked.
        file(GLOB archives ${root}/*.tar.* ${root}/*.dsc)
        file(REMOVE ${archives})
        file(WRITE ${stamp} "${version}")
    endif()
    set(${out} ${dir} PARENT_SCOPE)
endfunction()

# quarvel_trimmed_static(OUT NAME...): the distribution's static archive of each library named.
function(quarvel_trimmed_static out)
    set(paths)
    foreach(name ${ARGN})
        find_library(quarvel_trimmed_static_${name} NAMES lib${name}.a)
        if(NOT quarvel_trimmed_static_${name})
            message(FATAL_ERROR "trimmed libraries: no static lib${name}.a (its -dev package; run scripts/setup)")
        endif()
        list(APPEND paths ${quarvel_trimmed_static_${name}})
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

set(quarvel_trimmed_jobs $ENV{QUARVEL_JOBS})
if(NOT quarvel_trimmed_jobs)
    cmake_host_system_information(RESULT quarvel_trimmed_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(quarvel_trimmed_common_args
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=None
    "-DCMAKE_C_FLAGS=-O2 -ffunction-sections -fdata-sections"
    "-DCMAKE_CXX_FLAGS=-O2 -ffunction-sections -fdata-sections"
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_INSTALL_PREFIX=${quarvel_trimmed_prefix}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_PREFIX_PATH=${quarvel_trimmed_prefix})
if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND quarvel_trimmed_common_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()

# quarvel_trimmed_build(NAME SOURCE_DIR LIBRARY [DEPENDS ...] ARGS ...)
function(quarvel_trimmed_build name source library)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS;ARGS")
    set(build ${quarvel_trimmed_root}/${name}-build)
    ExternalProject_Add(quarvel_trimmed_${name}_build
        SOURCE_DIR ${source}
        BINARY_DIR ${build}
        STAMP_DIR ${quarvel_trimmed_root}/${name}-stamp
        TMP_DIR ${quarvel_trimmed_root}/${name}-tmp
        DOWNLOAD_COMMAND ""
        UPDATE_COMMAND ""
        DEPENDS ${arg_DEPENDS}
        CMAKE_ARGS ${quarvel_trimmed_common_args} ${arg_ARGS}
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${build} -j${quarvel_trimmed_jobs}
        INSTALL_COMMAND ${CMAKE_COMMAND} --install ${build}
        BUILD_BYPRODUCTS ${quarvel_trimmed_prefix}/lib/${library}
        LOG_CONFIGURE ON
        LOG_BUILD ON
        LOG_INSTALL ON
        LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# quarvel_trimmed_library(TARGET BUILD LIBRARY LINKS...): the imported target the game links.
function(quarvel_trimmed_library target build library)
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION ${quarvel_trimmed_prefix}/lib/${library}
        INTERFACE_INCLUDE_DIRECTORIES "${quarvel_trimmed_prefix}/include/SDL2;${quarvel_trimmed_prefix}/include"
        INTERFACE_LINK_LIBRARIES "${ARGN}")
    add_dependencies(${target} ${build})
endfunction()

quarvel_trimmed_static(quarvel_trimmed_png png16 z)
quarvel_trimmed_static(quarvel_trimmed_freetype freetype png16 z brotlidec brotlicommon)
quarvel_trimmed_static(quarvel_trimmed_vorbis vorbisfile vorbis ogg)

# SDL2_image: PNG and SVG.
quarvel_trimmed_source(libsdl2-image-dev libsdl2-image quarvel_image_source)
quarvel_trimmed_build(sdl2_image ${quarvel_image_source} libSDL2_image.a ARGS
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
    -DSDL2IMAGE_BACKEND_STB=OFF
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SHARED=OFF -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_SVG=ON
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF)
quarvel_trimmed_library(quarvel_trimmed_sdl2_image quarvel_trimmed_sdl2_image_build libSDL2_image.a
    PkgConfig::QUARVEL_TRIMMED_SDL2 ${quarvel_trimmed_png} m)

# SDL2_mixer: Ogg Vorbis and WAVE.
quarvel_trimmed_source(libsdl2-mixer-dev libsdl2-mixer quarvel_mixer_source)
quarvel_trimmed_build(sdl2_mixer ${quarvel_mixer_source} libSDL2_mixer.a ARGS
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF
    -DSDL2MIXER_VORBIS=VORBISFILE -DSDL2MIXER_VORBIS_VORBISFILE_SHARED=OFF -DSDL2MIXER_WAVE=ON
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF)
quarvel_trimmed_library(quarvel_trimmed_sdl2_mixer quarvel_trimmed_sdl2_mixer_build libSDL2_mixer.a
    PkgConfig::QUARVEL_TRIMMED_SDL2 ${quarvel_trimmed_vorbis} m)

# SDL2_ttf on FreeType alone.
quarvel_trimmed_source(libsdl2-ttf-dev libsdl2-ttf quarvel_ttf_source)
quarvel_trimmed_build(sdl2_ttf ${quarvel_ttf_source} libSDL2_ttf.a ARGS
    -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF)
quarvel_trimmed_library(quarvel_trimmed_sdl2_ttf quarvel_trimmed_sdl2_ttf_build libSDL2_ttf.a
    PkgConfig::QUARVEL_TRIMMED_SDL2 ${quarvel_trimmed_freetype} m)

# curl: HTTP and HTTPS on OpenSSL.
quarvel_trimmed_source(libcurl4-openssl-dev curl quarvel_curl_source)
quarvel_trimmed_build(curl ${quarvel_curl_source} libcurl.a ARGS
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF
    -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DUSE_NGHTTP2=OFF
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_GSSAPI=OFF -DUSE_LIBRTMP=OFF -DENABLE_ARES=OFF
    -DENABLE_THREADED_RESOLVER=ON -DENABLE_IPV6=ON
    -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs)
quarvel_trimmed_library(quarvel_trimmed_curl quarvel_trimmed_curl_build libcurl.a
    OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
set_property(TARGET quarvel_trimmed_curl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)

set(QUARVEL_SDL2_IMAGE quarvel_trimmed_sdl2_image)
set(QUARVEL_SDL2_MIXER quarvel_trimmed_sdl2_mixer)
set(QUARVEL_SDL2_TTF quarvel_trimmed_sdl2_ttf)
set(QUARVEL_CURL quarvel_trimmed_curl)
