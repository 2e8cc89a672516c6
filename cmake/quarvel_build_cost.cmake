# What keeps the build cheap. Every library, program and test defined with add_library /
# add_executable / quarvel_add_test gets it without asking:
#   - unity build: each target's sources are compiled in batches of QUARVEL_UNITY_BATCH files, so a
#     heavy header (nlohmann-json, GoogleTest) is parsed and its templates compiled once per batch,
#     not once per file. Names at namespace scope must therefore differ between the .cpp files of
#     one target, anonymous namespaces and `static` functions included.
#   - precompiled headers: nlohmann-json, the common standard headers, and GoogleTest for tests,
#     precompiled once per build tree and reused by every target (quarvel_apply_build_cost, called
#     at the end of the top level).
#   - lld as the linker when the compiler takes it; ccache as the compiler launcher when present.

#   - line tables only (-g1) in RelWithDebInfo: backtraces, profilers and sanitizer reports still
#     name functions, files and lines; a debugger shows no local variables (use the sanitizer tree,
#     a Debug build with full -g, or QUARVEL_FULL_DEBUG_INFO=ON). Full -g cost a third of the
#     compile time of an optimised test batch.

option(QUARVEL_UNITY "Compile each target's sources in batches (unity build)" ON)
option(QUARVEL_FULL_DEBUG_INFO "Full debug information (-g) in RelWithDebInfo, not line tables only" OFF)
if(NOT QUARVEL_FULL_DEBUG_INFO)
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
               "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
endif()
set(QUARVEL_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
option(QUARVEL_PCH "Precompile the heavy third-party and standard headers" ON)
option(QUARVEL_CCACHE "Use ccache as the compiler launcher when it is installed" ON)
set(QUARVEL_LINKER "lld" CACHE STRING "Linker passed to -fuse-ld= when the compiler takes it; empty: the default")

if(QUARVEL_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUARVEL_UNITY_BATCH})
endif()

if(QUARVEL_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=${QUARVEL_LINKER}" QUARVEL_LINKER_WORKS)
    if(QUARVEL_LINKER_WORKS)
        add_link_options("-fuse-ld=${QUARVEL_LINKER}")
    endif()
endif()

if(QUARVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(QUARVEL_CCACHE_PROGRAM ccache)
    if(QUARVEL_CCACHE_PROGRAM)
        # The base directory makes the paths in the command lines relative, so that a clone in
        # another folder finds the same entries; the sloppiness lets precompiled headers be cached.
        set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            CCACHE_NOHASHDIR=1 ${QUARVEL_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    endif()
endif()

set(QUARVEL_PCH_HEADERS
    <nlohmann/json.hpp>
    <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <string> <string_view>
    <unordered_map> <utility> <variant> <vector>)
set(QUARVEL_PCH_TEST_HEADERS <gtest/gtest.h>)

# The targets defined in dir and below it.
function(quarvel_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        quarvel_collect_targets(${sub} sub_targets)
        list(APPEND targets ${sub_targets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ library and program of the project precompiled headers. Small targets hold
# them, one for the libraries and programs and one (with GoogleTest) for the tests; every other
# target reuses theirs, so the headers are compiled twice per build tree, not once per target or
# batch. The tests folder may compile with options of its own (the sanitizer tree leaves out the
# fuzzers' coverage hooks there); its targets then get holders made with those options. A target
# with compile options of its own (an optimisation level, other sanitizers) gets none, since the
# compiler would refuse or ignore a header precompiled without them; so does a target with the
# property QUARVEL_NO_PCH.
function(quarvel_apply_build_cost)
    if(NOT QUARVEL_PCH)
        return()
    endif()
    quarvel_collect_targets(${PROJECT_SOURCE_DIR} targets)
    get_property(common_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    set(test_options "${common_options}")
    if(TARGET GTest::gtest AND EXISTS ${PROJECT_SOURCE_DIR}/tests/CMakeLists.txt)
        get_property(tests_added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
        if("${PROJECT_SOURCE_DIR}/tests" IN_LIST tests_added)
            get_property(test_options DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTY COMPILE_OPTIONS)
        endif()
    endif()

    # SDL's compile flags define _REENTRANT, which the C library's headers look at (and then
    # ignore): every target sharing the headers defines it, so that SDL's users can share them too.
    # A target whose libraries define more (SDL_mixer's _XOPEN_SOURCE) compiles the headers itself;
    # -Winvalid-pch names it.
    set(pch_definitions _REENTRANT)
    set(pch_options -Winvalid-pch -Wno-error=invalid-pch)
    set(holder_source ${PROJECT_BINARY_DIR}/quarvel_pch.cpp)
    file(CONFIGURE OUTPUT ${holder_source} CONTENT "// Holds the precompiled headers of the build.\n")

    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(opt_out ${target} QUARVEL_NO_PCH)
        get_target_property(own_headers ${target} PRECOMPILE_HEADERS)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(NOT options)
            set(options "")
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        if(opt_out OR own_headers OR NOT sources)
            continue()
        endif()
        # The holder: quarvel_pch[_test] for the common options, quarvel_pch_tests[_test] for the
        # tests folder's own.
        if("${options}" STREQUAL "${common_options}")
            set(holder quarvel_pch)
        elseif("${options}" STREQUAL "${test_options}")
            set(holder quarvel_pch_tests)
        else()
            continue()
        endif()
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(TARGET GTest::gtest AND libs AND "GTest::gtest" IN_LIST libs)
            string(APPEND holder _test)
        endif()
        if(NOT TARGET ${holder})
            add_library(${holder} STATIC ${holder_source})
            set_property(TARGET ${holder} PROPERTY COMPILE_OPTIONS "${options}")
            target_compile_definitions(${holder} PRIVATE ${pch_definitions})
            if(holder MATCHES "_test$")
                target_link_libraries(${holder} PRIVATE GTest::gtest quarvel_warnings)
                target_precompile_headers(${holder} PRIVATE ${QUARVEL_PCH_HEADERS} ${QUARVEL_PCH_TEST_HEADERS})
            else()
                target_link_libraries(${holder} PRIVATE quarvel_warnings)
                target_precompile_headers(${holder} PRIVATE ${QUARVEL_PCH_HEADERS})
            endif()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${holder})
        target_compile_definitions(${target} PRIVATE ${pch_definitions})
        target_compile_options(${target} PRIVATE ${pch_options})
    endforeach()
endfunction()
