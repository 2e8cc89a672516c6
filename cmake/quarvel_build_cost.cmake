# What keeps the build cheap. Every library, program and test defined with add_library /
# add_executable / quarvel_add_test gets it without asking:
#   - unity build: each target's sources are compiled in batches of QUARVEL_UNITY_BATCH files, so a
#     heavy header (nlohmann-json, GoogleTest) is parsed and its templates compiled once per batch,
#     not once per file. Names at namespace scope must therefore differ between the .cpp files of
#     one target, anonymous namespaces and `static` functions included.
#   - precompiled headers: nlohmann-json, the common standard headers, and GoogleTest for tests,
#     precompiled once per target (quarvel_apply_build_cost, called at the end of the top level).
#   - lld as the linker when the compiler takes it; ccache as the compiler launcher when present.

option(QUARVEL_UNITY "Compile each target's sources in batches (unity build)" ON)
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

# Gives every C++ library and program of the project its precompiled headers. A target opts out
# with the target property QUARVEL_NO_PCH (for example one built with other sanitizer flags, which
# clang would refuse to pair with a header precompiled without them).
function(quarvel_apply_build_cost)
    if(NOT QUARVEL_PCH)
        return()
    endif()
    quarvel_collect_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(opt_out ${target} QUARVEL_NO_PCH)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        list(LENGTH sources count)
        # A target compiled as one batch would only pay for the header twice.
        if(opt_out OR count EQUAL 0 OR (QUARVEL_UNITY AND count LESS_EQUAL QUARVEL_UNITY_BATCH))
            continue()
        endif()
        set(headers ${QUARVEL_PCH_HEADERS})
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(libs AND "GTest::gtest" IN_LIST libs)
            list(APPEND headers ${QUARVEL_PCH_TEST_HEADERS})
        endif()
        target_precompile_headers(${target} PRIVATE ${headers})
    endforeach()
endfunction()
