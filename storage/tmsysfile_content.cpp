#include "storage/tmsysfile_content.h"

#include <cerrno>
#include <cstdint>

#include "storage/tmsysfile_folder.h"

bool tmsysfile_content::Racy() const {
    return stat.modified_ns + kRacyNs >= read_ns || stat.changed_ns + kRacyNs >= read_ns;
}

bool TmContentOf(const tmfilename& path, tmsysfile_content& content) {
    tmsysfile_content seen;
    if (!tmsysfile::StatOf(path, seen.stat)) return false;
    seen.read_ns = tmsysfile::NowNs();
    if (!TmDigestFile(path, seen.digest)) return false;
    // A file written while it was read holds neither content for sure.
    tmsysfile_stat after;
    if (!tmsysfile::StatOf(path, after)) return false;
    if (!(after == seen.stat)) {
        tmsysfile::SetLastError(EAGAIN, "the file changed while it was read");
        return false;
    }
    content = seen;
    return true;
}

tmsysfile_content_match TmContentMatch(const tmfilename& path, const tmsysfile_content& known,
                                       tmsysfile_content* now) {
    tmsysfile_stat stat;
    if (!tmsysfile::StatOf(path, stat)) return tmsysfile_content_match::kMissing;
    if (stat == known.stat && !known.Racy()) {
        if (now) *now = known;
        return tmsysfile_content_match::kSame;
    }
    tmsysfile_content read;
    if (!TmContentOf(path, read)) {
        return tmsysfile::LastError() == EAGAIN ? tmsysfile_content_match::kChanged
                                                : tmsysfile_content_match::kMissing;
    }
    if (now) *now = read;
    return read.digest == known.digest ? tmsysfile_content_match::kSameContent
                                       : tmsysfile_content_match::kChanged;
}

bool TmContentOf(const tmsysfile_folder& folder, const tmfilename& name, tmsysfile_content& content) {
    tmsysfile_content seen;
    int error = 0;
    const tmsysfile_folder::kind kind = folder.KindOf(name, &seen.stat, &error);
    if (kind != tmsysfile_folder::kFile) {
        tmsysfile::SetLastError(kind == tmsysfile_folder::kMissing  ? error
                                : kind == tmsysfile_folder::kFolder ? EISDIR
                                                                    : EINVAL);
        return false;
    }
    seen.read_ns = tmsysfile::NowNs();
    tmdigest_stream stream;
    tmsysfile_stat opened;
    if (!folder.ReadFile(
            name, ~uint64_t{0}, [&stream](std::span<const uint8_t> block) { stream.Update(block); }, &opened))
        return false;
    seen.digest = stream.Final();
    // The file read is the one looked at, and it did not change while it was read.
    tmsysfile_stat after;
    if (!(opened == seen.stat) || folder.KindOf(name, &after) != tmsysfile_folder::kFile ||
        !(after == seen.stat)) {
        tmsysfile::SetLastError(EAGAIN, "the file changed while it was read");
        return false;
    }
    content = seen;
    return true;
}

tmsysfile_content_match TmContentMatch(const tmsysfile_folder& folder, const tmfilename& name,
                                       const tmsysfile_content& known, tmsysfile_content* now) {
    tmsysfile_stat stat;
    if (folder.KindOf(name, &stat) != tmsysfile_folder::kFile) return tmsysfile_content_match::kMissing;
    if (stat == known.stat && !known.Racy()) {
        if (now) *now = known;
        return tmsysfile_content_match::kSame;
    }
    tmsysfile_content read;
    if (!TmContentOf(folder, name, read)) {
        return tmsysfile::LastError() == EAGAIN ? tmsysfile_content_match::kChanged
                                                : tmsysfile_content_match::kMissing;
    }
    if (now) *now = read;
    return read.digest == known.digest ? tmsysfile_content_match::kSameContent
                                       : tmsysfile_content_match::kChanged;
}
