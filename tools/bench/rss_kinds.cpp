/*
 * Sorts the process's own resident memory into kinds, working from the text the kernel gives under
 * /proc/self. readRssKinds walks smaps line by line: a mapping's header line sets the current
 * name, and the Rss line after it goes into the total and into the counter that name selects; the
 * allocator's own figures are then put beside them. currentRssKiB takes just the overall figure
 * from statm and keeps that file open between calls. A /proc file that cannot be opened shows up
 * as zeros or false, with no message.
 */
#include "rss_kinds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv::bench {

namespace {

struct StackRange {
    unsigned long low = 0;
    unsigned long high = 0;
};

// Each thread's stack pointer (the 29th field of /proc/self/task/N/stat); the mapping that holds it is
// that thread's stack.
std::vector<unsigned long> threadStackPointers(int& threads) {
    std::vector<unsigned long> out;
    threads = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return out;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Counted before the stat file is opened, so a thread that ends in between is still in the
        // count.
        ++threads;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        FILE* f = std::fopen(path.c_str(), "r");
        if (f == nullptr) {
            continue;
        }
        char buf[1024];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        // Fields after the command name, which is in parentheses and may hold spaces.
        const char* p = std::strrchr(buf, ')');
        if (p == nullptr) {
            continue;
        }
        ++p;
        // p now sits before field 3; the stack pointer is field 29.
        int field = 2;
        char* end = nullptr;
        unsigned long value = 0;
        while (*p != '\0' && field < 29) {
            while (*p == ' ') {
                ++p;
            }
            ++field;
            value = std::strtoul(p, &end, 10);
            p = end;
        }
        if (field == 29 && value != 0) {
            out.push_back(value);
        }
    }
    closedir(dir);
    return out;
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The size test comes first because s.size() - n would wrap round for a string shorter than
    // the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

// Gives 0 on failure. The descriptor is opened on the first call only, so if that open fails every
// later call gives 0 too. pread at offset 0 leaves no file position to rewind.
size_t currentRssKiB() {
    // Kept open and read again from the start: one system call a sample.
    static const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char buf[128];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) {
        return 0;
    }
    buf[n] = '\0';
    unsigned long size = 0;
    unsigned long resident = 0;
    if (std::sscanf(buf, "%lu %lu", &size, &resident) != 2) {
        return 0;
    }
    // statm counts in pages: with 4096-byte pages, 2560 resident pages give 2560 * 4096 / 1024 =
    // 10240 KiB.
    return resident * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) / 1024;
}

RssKinds readRssKinds() {
    RssKinds kinds;
    const std::vector<unsigned long> stackPointers = threadStackPointers(kinds.threads);
    char self[4096];
    const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read the name stays empty and no mapping counts as the program, since
    // nameless mappings are taken by an earlier branch.
    const std::string program = selfLen > 0 ? std::string(self, static_cast<size_t>(selfLen)) : std::string();

    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (f == nullptr) {
        return kinds;
    }
    char line[4096];
    // These three outlive one pass of the loop: they describe the mapping whose detail lines are
    // being read, until the next header line replaces them.
    unsigned long low = 0;
    unsigned long high = 0;
    std::string name;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        unsigned long a = 0;
        unsigned long b = 0;
        char perms[8] = {};
        unsigned long offset = 0;
        char dev[16] = {};
        unsigned long inode = 0;
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %n", &a, &b, perms, &offset, dev, &inode,
                        &consumed) >= 6 &&
            std::strchr(line, ':') != nullptr && line[0] != ' ' && std::strncmp(line, "Rss", 3) != 0) {
            low = a;
            high = b;
            // consumed is set by %n, after the padding that follows the inode, so the name starts
            // at the path itself. For an anonymous mapping nothing is left and the name is empty.
            name = line + consumed;
            while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) {
                name.pop_back();
            }
            continue;
        }
        size_t kib = 0;
        if (std::sscanf(line, "Rss: %zu kB", &kib) != 1) {
            continue;
        }
        kinds.totalKiB += kib;
        bool isStack = name == "[stack]";
        for (unsigned long sp : stackPointers) {
            isStack = isStack || (sp >= low && sp < high);
        }
        if (isStack) {
            kinds.stacksKiB += kib;
            kinds.anonKiB += name.empty() ? kib : 0;
        } else if (name == "[heap]") {
            // Tested ahead of the next branch, which takes every other bracketed name and would
            // swallow the heap as well.
            kinds.heapKiB += kib;
        } else if (name.empty() || name[0] == '[') {
            kinds.anonKiB += kib;
        } else if (name == program) {
            kinds.programKiB += kib;
        } else if (endsWith(name, ".so") || name.find(".so.") != std::string::npos) {
            // The second test is for versioned names: libc.so.6 does not end in .so but does
            // contain ".so.".
            kinds.librariesKiB += kib;
        } else {
            kinds.otherFilesKiB += kib;
        }
    }
    std::fclose(f);
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, not in uordblks, so the
    // two are added. These are the allocator's byte counts, not resident pages, and they stay out
    // of totalKiB.
    kinds.mallocInUseKiB = (info.uordblks + info.hblkhd) / 1024;
    kinds.mallocFreeKiB = info.fordblks / 1024;
    return kinds;
}

bool copySmaps(const char* path) {
    FILE* in = std::fopen("/proc/self/smaps", "r");
    if (in == nullptr) {
        return false;
    }
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buf[8192];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        std::fwrite(buf, 1, n, out);
    }
    std::fclose(in);
    // Closing flushes what is still buffered, so an error in that last write also gives false.
    return std::fclose(out) == 0;
}

void printRssKinds(const char* label, const RssKinds& k) {
    std::printf("%s: total=%zu program=%zu libraries=%zu other_files=%zu heap=%zu anon=%zu (stacks=%zu, "
                "threads=%d) malloc_in_use=%zu malloc_free=%zu KiB\n",
                label, k.totalKiB, k.programKiB, k.librariesKiB, k.otherFilesKiB, k.heapKiB, k.anonKiB,
                k.stacksKiB, k.threads, k.mallocInUseKiB, k.mallocFreeKiB);
}

} // namespace qv::bench
