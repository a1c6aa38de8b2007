#include "storage/tmsysfile_content.h"

#include <cerrno>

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
