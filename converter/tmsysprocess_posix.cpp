#include "converter/tmsysprocess.h"

#include <cstddef>
#include <vector>

#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

namespace tmsysprocess {

tmstring16 GetUserName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
        return tmstring16::InitFromUtf8(found->pw_name);
    }
    char login[257] = {};
    if (getlogin_r(login, sizeof login - 1) == 0) return tmstring16::InitFromUtf8(login);
    return {};
}

tmfilename GetProgramPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
    return tmfilename::InitFromUtf8({path, static_cast<size_t>(n)});
}

bool LimitRetainedHeap() {
#if defined(M_MMAP_THRESHOLD)
    // Setting the threshold also turns off its growth with freed blocks.
    return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#else
    return false;
#endif
}

}  // namespace tmsysprocess
