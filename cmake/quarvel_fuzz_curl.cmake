# curl built from Debian's source of the installed libcurl, instrumented like the rest of the fuzz
# tree, so a fuzz target that drives the HTTP client sees curl's own edges and has its memory
# checked. Included when QUARVEL_FUZZ is on; defines the imported target quarvel_fuzz_curl, which
# quarvel_net links instead of the system library (so in a tree that also builds the tests, they
# run against it too).
#
# The source comes from `apt-get source curl=VERSION` (the version of libcurl4-openssl-dev; apt
# checks it against the signed archive index), fetched once into the build tree at configure time.
# scripts/setup adds the deb-src entries this needs. Only what the game asks of curl is built: HTTP
# and HTTPS on OpenSSL, HTTP/2 on nghttp2 (as Debian's libcurl has it: it also decides which status
# lines curl takes, "HTTP/2 200" among them), IPv6, the threaded resolver; no other protocol, no
# compression (the game asks for none), no IDN or public-suffix list. OpenSSL and nghttp2 are
# linked as the system has them: the plain-HTTP fuzz target reaches neither.

include(ExternalProject)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_library(quarvel_curl_nghttp2 nghttp2)
if(NOT quarvel_curl_nghttp2)
    message(FATAL_ERROR "fuzz curl: libnghttp2-dev is not installed (run scripts/setup)")
endif()

# One line per architecture installed (a cross tree may add arm64's): they are one version.
execute_process(COMMAND dpkg-query -W -f=\${source:Version}\n libcurl4-openssl-dev
    OUTPUT_VARIABLE quarvel_curl_version RESULT_VARIABLE quarvel_curl_query ERROR_QUIET)
string(REGEX REPLACE "\n.*" "" quarvel_curl_version "${quarvel_curl_version}")
if(NOT quarvel_curl_query EQUAL 0 OR quarvel_curl_version STREQUAL "")
    message(FATAL_ERROR "fuzz curl: libcurl4-openssl-dev is not installed (run scripts/setup)")
endif()
# 7.88.1-10+deb12u15 -> 7.88.1: the folder dpkg-source unpacks into.
string(REGEX REPLACE "^[0-9]+:" "" quarvel_curl_upstream "${quarvel_curl_version}")
string(REGEX REPLACE "-[^-]*$" "" quarvel_curl_upstream "${quarvel_curl_upstream}")

set(quarvel_curl_root ${PROJECT_BINARY_DIR}/_deps/curl)
set(quarvel_curl_source ${quarvel_curl_root}/curl-${quarvel_curl_upstream})
set(quarvel_curl_stamp ${quarvel_curl_root}/fetched-version)
set(quarvel_curl_fetched "")
if(EXISTS ${quarvel_curl_stamp})
    file(READ ${quarvel_curl_stamp} quarvel_curl_fetched)
endif()
if(NOT quarvel_curl_fetched STREQUAL quarvel_curl_version OR NOT EXISTS ${quarvel_curl_source}/CMakeLists.txt)
    message(STATUS "fuzz curl: fetching Debian's source of curl ${quarvel_curl_version}")
    file(REMOVE_RECURSE ${quarvel_curl_root})
    file(MAKE_DIRECTORY ${quarvel_curl_root})
    execute_process(COMMAND apt-get source -q curl=${quarvel_curl_version}
        WORKING_DIRECTORY ${quarvel_curl_root}
        RESULT_VARIABLE quarvel_curl_fetch OUTPUT_VARIABLE quarvel_curl_fetch_out
        ERROR_VARIABLE quarvel_curl_fetch_out)
    if(NOT quarvel_curl_fetch EQUAL 0 OR NOT EXISTS ${quarvel_curl_source}/CMakeLists.txt)
        message(FATAL_ERROR "fuzz curl: `apt-get source curl=${quarvel_curl_version}` failed "
            "(scripts/setup, run as root, adds the deb-src entries it needs):\n${quarvel_curl_fetch_out}")
    endif()
    file(WRITE ${quarvel_curl_stamp} "${quarvel_curl_version}")
endif()

# The tree's own sanitizer and coverage options, as they stand where this file is included (after
# the tree's add_compile_options). They go in through a project include, not CMAKE_C_FLAGS, so
# curl's several hundred configure checks compile and link plain (about half the configure time on
# two cores).
get_directory_property(quarvel_curl_tree_options COMPILE_OPTIONS)
set(quarvel_curl_flags)
foreach(option ${quarvel_curl_tree_options})
    if(option MATCHES "^-f(no-)?sanitize" OR option STREQUAL "-fno-omit-frame-pointer")
        list(APPEND quarvel_curl_flags ${option})
    endif()
endforeach()
if(NOT quarvel_curl_flags MATCHES "fuzzer-no-link")
    message(FATAL_ERROR "fuzz curl: included before the tree's coverage options were set")
endif()
list(JOIN quarvel_curl_flags " " quarvel_curl_flags_text)
file(WRITE ${quarvel_curl_root}/instrument.cmake
    "separate_arguments(quarvel_flags UNIX_COMMAND \"\${QUARVEL_CURL_INSTRUMENT}\")\n"
    "add_compile_options(\${quarvel_flags})\n")

set(quarvel_curl_jobs $ENV{QUARVEL_JOBS})
if(NOT quarvel_curl_jobs)
    cmake_host_system_information(RESULT quarvel_curl_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set(quarvel_curl_build ${quarvel_curl_root}/build)
set(quarvel_curl_library ${quarvel_curl_build}/lib/libcurl.a)
ExternalProject_Add(quarvel_fuzz_curl_build
    SOURCE_DIR ${quarvel_curl_source}
    BINARY_DIR ${quarvel_curl_build}
    STAMP_DIR ${quarvel_curl_root}/stamp
    TMP_DIR ${quarvel_curl_root}/tmp
    DOWNLOAD_COMMAND ""
    UPDATE_COMMAND ""
    INSTALL_COMMAND ""
    CMAKE_ARGS
        -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
        -DCMAKE_BUILD_TYPE=None
        "-DCMAKE_C_FLAGS=-O2 -g1"
        -DCMAKE_PROJECT_INCLUDE=${quarvel_curl_root}/instrument.cmake
        "-DQUARVEL_CURL_INSTRUMENT=${quarvel_curl_flags_text}"
        -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
        -DPICKY_COMPILER=OFF -DCURL_ENABLE_EXPORT_TARGET=OFF
        -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=OFF -DUSE_NGHTTP2=ON
        -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF
        -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${quarvel_curl_build} -j${quarvel_curl_jobs} --target libcurl
    BUILD_BYPRODUCTS ${quarvel_curl_library}
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON)

add_library(quarvel_fuzz_curl STATIC IMPORTED GLOBAL)
set_target_properties(quarvel_fuzz_curl PROPERTIES
    IMPORTED_LOCATION ${quarvel_curl_library}
    INTERFACE_INCLUDE_DIRECTORIES ${quarvel_curl_source}/include
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "${quarvel_curl_nghttp2};OpenSSL::SSL;OpenSSL::Crypto;Threads::Threads")
add_dependencies(quarvel_fuzz_curl quarvel_fuzz_curl_build)
