#include "converter/tmsysprocess.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/tmsysfile.h"
#include "storage/tmdigest.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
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

namespace {

// The GNU build identifier of the main program (the first object dl_iterate_phdr visits), as hex digits;
// empty when it has none.
tmstring8 MainProgramBuildId() {
    struct found {
        tmstring8 hex;
    } result;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& out = *static_cast<found*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE) continue;
                const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
                const uint8_t* end = at + segment.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, at, sizeof note);
                    const uint8_t* name = at + sizeof note;
                    const uint8_t* desc = name + ((note.n_namesz + 3) & ~3u);
                    const uint8_t* next = desc + ((note.n_descsz + 3) & ~3u);
                    if (next > end) break;
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                        std::memcmp(name, "GNU", 4) == 0) {
                        static constexpr char kDigits[] = "0123456789abcdef";
                        for (uint32_t b = 0; b < note.n_descsz; ++b) {
                            out.hex.AppendChar(kDigits[desc[b] >> 4]);
                            out.hex.AppendChar(kDigits[desc[b] & 15]);
                        }
                        return 1;
                    }
                    at = next;
                }
            }
            return 1;  // the main program only
        },
        &result);
    return result.hex;
}

}  // namespace

tmstring8 GetProgramBuild() {
    static const tmstring8 build = [] {
        const tmstring8 id = MainProgramBuildId();
        if (!id.IsEmpty()) {
            tmstring8 text = tmstring8::InitFromCString("build-id:");
            text.AppendString8(id.View());
            return text;
        }
        tmdigest digest;
        const tmfilename program = GetProgramPath();
        if (program.IsEmpty() || !TmDigestFile(program, digest)) return tmstring8();
        tmstring8 text = tmstring8::InitFromCString("digest:");
        text.AppendString8(digest.ToText().View());
        return text;
    }();
    return build;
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
