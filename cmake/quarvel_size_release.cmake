# The build a phone carries: small rather than quick to build (scripts/build release). Applied to
# every target defined after this file is included, the libraries' code as well as the programs':
#   - link-time optimisation across our libraries (what one component library never calls of
#     another is dropped, small functions are inlined across them);
#   - every function and object in a section of its own, and the linker dropping the sections that
#     nothing reaches (--gc-sections);
#   - hidden visibility: no symbol of ours is exported, so none has to be kept or reached through
#     the global offset table;
#   - symbols stripped at the link (unless the target sets QUARVEL_KEEP_SYMBOLS).
# The optimisation level comes with the build type (scripts/build release uses MinSizeRel, -Os:
# docs/android.md has the measured sizes of -O2 and -Os). The game's arithmetic is unchanged:
# -ffp-contract=off holds here too, and neither LTO nor -Os may reorder floating-point operations.
option(QUARVEL_SIZE_RELEASE "Size-optimised release: LTO, section garbage collection, hidden visibility, stripped" OFF)
if(QUARVEL_SIZE_RELEASE)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT quarvel_ipo OUTPUT quarvel_ipo_why LANGUAGES C CXX)
    if(NOT quarvel_ipo)
        message(FATAL_ERROR "QUARVEL_SIZE_RELEASE needs link-time optimisation: ${quarvel_ipo_why}")
    endif()
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    add_compile_options(-ffunction-sections -fdata-sections -fvisibility=hidden -fvisibility-inlines-hidden)
    # A program that a profiler reads by its function names (game_bench under callgrind) sets
    # QUARVEL_KEEP_SYMBOLS and keeps its symbol table.
    add_link_options(-Wl,--gc-sections "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QUARVEL_KEEP_SYMBOLS>>>:-Wl,--strip-all>")
endif()
