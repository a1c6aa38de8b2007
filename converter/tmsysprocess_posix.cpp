#include "converter/tmsysprocess.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/tmsysfile.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/auxv.h>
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

// The GNU build identifier among the object's notes, as hex digits; empty when it has none.
tmstring8 BuildIdOf(const dl_phdr_info& info) {
    tmstring8 hex;
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info.dlpi_addr + segment.p_vaddr);
        const uint8_t* end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const uint8_t* name = at + sizeof note;
            const uint8_t* desc = name + ((note.n_namesz + 3) & ~3u);
            const uint8_t* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end || next <= at) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static constexpr char kDigits[] = "0123456789abcdef";
                for (uint32_t b = 0; b < note.n_descsz; ++b) {
                    hex.AppendChar(kDigits[desc[b] >> 4]);
                    hex.AppendChar(kDigits[desc[b] & 15]);
                }
                return hex;
            }
            at = next;
        }
    }
    return hex;
}

// True for the kernel's vDSO, which the system maps into every process: no file of the program's, and
// another one with every kernel (an update of the system would otherwise make every output stale).
bool IsKernelObject(const dl_phdr_info& info) {
    const unsigned long header = getauxval(AT_SYSINFO_EHDR);
    if (header == 0) return false;
    const auto* ehdr = reinterpret_cast<const ElfW(Ehdr)*>(header);
    return reinterpret_cast<uintptr_t>(info.dlpi_phdr) == header + ehdr->e_phoff;
}

}  // namespace

tmlist<tmsysprocess_object> GetLoadedObjects() {
    tmlist<tmsysprocess_object> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& list = *static_cast<tmlist<tmsysprocess_object>*>(data);
            if (IsKernelObject(*info)) return 0;
            tmsysprocess_object object;
            // The program itself has no name of the loader's.
            object.path = list.IsEmpty()    ? GetProgramPath()
                          : info->dlpi_name ? tmfilename::InitFromUtf8(info->dlpi_name)
                                            : tmfilename();
            object.build_id = BuildIdOf(*info);
            list.Add(std::move(object));
            return 0;
        },
        &objects);
    return objects;
}

bool LimitRetainedHeap() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Setting the threshold also turns off its growth with freed blocks. A worker's heap keeps up to 1 MiB
    // free at its top: below that, each airport's freed blocks would be handed back to the system one
    // airport at a time, and every return stops the other workers' cores to flush their address caches.
    return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 1024 * 1024) == 1;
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
