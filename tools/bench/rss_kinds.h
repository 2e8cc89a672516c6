#pragma once
// Where a process's resident memory lies, by kind, read from /proc/self/smaps: what game_bench prints
// beside the peak so that a change in one kind shows without a profiler.

#include <cstddef>

namespace qv::bench {

struct RssKinds {
    size_t totalKiB = 0;
    size_t programKiB = 0;     ///< the game's own executable, file-backed
    size_t librariesKiB = 0;   ///< shared objects (code, read-only data, their writable data)
    size_t otherFilesKiB = 0;  ///< other mapped files (fonts, locale archives, the store's shared memory)
    size_t heapKiB = 0;        ///< the main arena's break area
    size_t anonKiB = 0;        ///< other anonymous mappings: large blocks, other threads' arenas, stacks
    size_t stacksKiB = 0;      ///< the main stack and the other threads' stacks (part of anon, shown apart)
    size_t mallocInUseKiB = 0; ///< what malloc has handed out and not had back, over every arena
    size_t mallocFreeKiB = 0;  ///< what malloc holds free (in the heap and other arenas)
    int threads = 0;
};

/// Reads the current figures (opens and parses /proc/self/smaps: not for every frame).
RssKinds readRssKinds();

/// The current resident set, from /proc/self/statm (cheap enough for every few frames).
size_t currentRssKiB();

/// Copies /proc/self/smaps to `path` (false when either cannot be opened).
bool copySmaps(const char* path);

/// Prints `label: total=… program=… libraries=… ...` on one line.
void printRssKinds(const char* label, const RssKinds& kinds);

} // namespace qv::bench
