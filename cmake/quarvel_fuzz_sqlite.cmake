# SQLite built from Debian's source of the installed libsqlite3, instrumented like the rest of the
# fuzz tree, so a fuzz target that reaches a store (the collector's database behind request_gate,
# the game's preferences and outbox) sees SQLite's own edges and has its memory checked. Included
# when QUARVEL_FUZZ is on, in place of find_package(SQLite3): it defines SQLite::SQLite3 as an
# alias of quarvel_fuzz_sqlite, so every target of the tree that links SQLite (tests included)
# gets this one.
#
# The source comes from `apt-get source sqlite3=VERSION` (the version of libsqlite3-dev; apt checks
# it against the signed archive index, and dpkg-source applies Debian's patches, security fixes
# included), fetched once into the build tree at configure time. Debian's tarball is SQLite's full
# tree, not the amalgamation: its configure (run plain, outside the tree's flags) writes
# sqlite_cfg.h, and `make sqlite3.c` (lemon, then tclsh) makes the one-file amalgamation, which is
# then compiled here as an ordinary target of the tree, so it takes the tree's sanitizer and
# coverage options with the rest.
#
# Compile-time options: those of Debian's build (debian/rules) that change what the game's stores
# see: secure delete, no lookaside, URIs on, LIKE not matching blobs, the schema retry count, the
# variable limit, math functions, threadsafe, NDEBUG. Left out are the extensions the game never
# asks for (FTS3/4/5, R*Tree, sessions, DBSTAT, the statement table, loadable extensions): they
# only add compile time. Debian's patch that drops malloc_usable_size from configure.ac takes
# effect there through autoreconf, which this build does not run, so its result is undone in
# sqlite_cfg.h here.

find_package(Threads REQUIRED)
find_program(quarvel_sqlite_tclsh NAMES tclsh tclsh8.6)
if(NOT quarvel_sqlite_tclsh)
    message(FATAL_ERROR "fuzz sqlite: tclsh is not installed (package tcl; run scripts/setup)")
endif()

execute_process(COMMAND dpkg-query -W -f=\${source:Version}\n libsqlite3-dev
    OUTPUT_VARIABLE quarvel_sqlite_version RESULT_VARIABLE quarvel_sqlite_query ERROR_QUIET)
string(REGEX REPLACE "\n.*" "" quarvel_sqlite_version "${quarvel_sqlite_version}")
if(NOT quarvel_sqlite_query EQUAL 0 OR quarvel_sqlite_version STREQUAL "")
    message(FATAL_ERROR "fuzz sqlite: libsqlite3-dev is not installed (run scripts/setup)")
endif()
# 3.40.1-2+deb12u2 -> 3.40.1: the folder dpkg-source unpacks into.
string(REGEX REPLACE "^[0-9]+:" "" quarvel_sqlite_upstream "${quarvel_sqlite_version}")
string(REGEX REPLACE "-[^-]*$" "" quarvel_sqlite_upstream "${quarvel_sqlite_upstream}")

set(quarvel_sqlite_root ${PROJECT_BINARY_DIR}/_deps/sqlite)
set(quarvel_sqlite_source ${quarvel_sqlite_root}/sqlite3-${quarvel_sqlite_upstream})
set(quarvel_sqlite_gen ${quarvel_sqlite_root}/amalgamation)
set(quarvel_sqlite_stamp ${quarvel_sqlite_root}/made-version)
set(quarvel_sqlite_made "")
if(EXISTS ${quarvel_sqlite_stamp})
    file(READ ${quarvel_sqlite_stamp} quarvel_sqlite_made)
endif()
if(NOT quarvel_sqlite_made STREQUAL quarvel_sqlite_version OR NOT EXISTS ${quarvel_sqlite_gen}/sqlite3.c)
    message(STATUS "fuzz sqlite: fetching Debian's source of SQLite ${quarvel_sqlite_version}")
    file(REMOVE_RECURSE ${quarvel_sqlite_root})
    file(MAKE_DIRECTORY ${quarvel_sqlite_gen})
    execute_process(COMMAND apt-get source -q sqlite3=${quarvel_sqlite_version}
        WORKING_DIRECTORY ${quarvel_sqlite_root}
        RESULT_VARIABLE quarvel_sqlite_step OUTPUT_VARIABLE quarvel_sqlite_out ERROR_VARIABLE quarvel_sqlite_out)
    if(NOT quarvel_sqlite_step EQUAL 0 OR NOT EXISTS ${quarvel_sqlite_source}/configure)
        message(FATAL_ERROR "fuzz sqlite: `apt-get source sqlite3=${quarvel_sqlite_version}` failed "
            "(scripts/setup, run as root, adds the deb-src entries it needs):\n${quarvel_sqlite_out}")
    endif()
    # Plain compiler and flags: this only builds lemon and the generators, and probes the system.
    execute_process(COMMAND env CC=cc CFLAGS=-O1 ${quarvel_sqlite_source}/configure
        --enable-threadsafe --disable-tcl --disable-readline --disable-amalgamation
        WORKING_DIRECTORY ${quarvel_sqlite_gen}
        RESULT_VARIABLE quarvel_sqlite_step OUTPUT_VARIABLE quarvel_sqlite_out ERROR_VARIABLE quarvel_sqlite_out)
    if(NOT quarvel_sqlite_step EQUAL 0)
        message(FATAL_ERROR "fuzz sqlite: SQLite's configure failed:\n${quarvel_sqlite_out}")
    endif()
    set(quarvel_sqlite_jobs $ENV{QUARVEL_JOBS})
    if(NOT quarvel_sqlite_jobs)
        cmake_host_system_information(RESULT quarvel_sqlite_jobs QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
    execute_process(COMMAND make -j${quarvel_sqlite_jobs} sqlite3.c TCLSH_CMD=${quarvel_sqlite_tclsh}
        WORKING_DIRECTORY ${quarvel_sqlite_gen}
        RESULT_VARIABLE quarvel_sqlite_step OUTPUT_VARIABLE quarvel_sqlite_out ERROR_VARIABLE quarvel_sqlite_out)
    if(NOT quarvel_sqlite_step EQUAL 0 OR NOT EXISTS ${quarvel_sqlite_gen}/sqlite3.c)
        message(FATAL_ERROR "fuzz sqlite: making the amalgamation failed:\n${quarvel_sqlite_out}")
    endif()
    file(READ ${quarvel_sqlite_gen}/sqlite_cfg.h quarvel_sqlite_cfg)
    string(REGEX REPLACE "#define HAVE_MALLOC_USABLE_SIZE 1\n" "" quarvel_sqlite_cfg "${quarvel_sqlite_cfg}")
    file(WRITE ${quarvel_sqlite_gen}/sqlite_cfg.h "${quarvel_sqlite_cfg}")
    # What the compile needs stays; the full tree (about 100 MB unpacked) goes.
    file(REMOVE_RECURSE ${quarvel_sqlite_source} ${quarvel_sqlite_gen}/tsrc)
    file(GLOB quarvel_sqlite_tarballs ${quarvel_sqlite_root}/*.tar.* ${quarvel_sqlite_root}/*.dsc)
    file(REMOVE ${quarvel_sqlite_tarballs})
    file(WRITE ${quarvel_sqlite_stamp} "${quarvel_sqlite_version}")
endif()

add_library(quarvel_fuzz_sqlite STATIC ${quarvel_sqlite_gen}/sqlite3.c)
target_include_directories(quarvel_fuzz_sqlite SYSTEM PUBLIC ${quarvel_sqlite_gen})
target_compile_definitions(quarvel_fuzz_sqlite PRIVATE
    _HAVE_SQLITE_CONFIG_H NDEBUG SQLITE_OS_UNIX=1 SQLITE_THREADSAFE=1
    SQLITE_SECURE_DELETE SQLITE_OMIT_LOOKASIDE=1 SQLITE_ALLOW_ROWID_IN_VIEW
    SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USE_URI=1
    SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_ENABLE_MATH_FUNCTIONS
    SQLITE_OMIT_LOAD_EXTENSION)
# -O0 and line tables only: at -O1 with the sanitizers and coverage this one file takes 90 s to
# compile (17 s at -O0), and it cannot be split across cores. It is checked and covered all the
# same; it only runs slower.
target_compile_options(quarvel_fuzz_sqlite PRIVATE -O0 -g1 -fno-strict-aliasing -w)
set_target_properties(quarvel_fuzz_sqlite PROPERTIES UNITY_BUILD OFF)
target_link_libraries(quarvel_fuzz_sqlite PUBLIC Threads::Threads m)
add_library(SQLite::SQLite3 ALIAS quarvel_fuzz_sqlite)
