#include "converter/tmsysprocess.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <fcntl.h>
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

bool OpenClosedStandardStreams() {
    bool open_all = true;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The system gives the lowest free number: this one, once those below it are open.
        const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened == descriptor) continue;
        if (opened < 0 || dup2(opened, descriptor) != descriptor) open_all = false;
        if (opened >= 0) close(opened);
    }
    return open_all;
}

}  // namespace tmsysprocess
