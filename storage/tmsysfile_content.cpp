#include "storage/tmsysfile_content.h"

#include <cerrno>
#include <cstdint>

#include "storage/tmsysfile_file_system.h"
#include "storage/tmsysfile_folder.h"

bool tmsysfile_content::Racy() const {
    return stat.modified_ns + kRacyNs >= read_ns || stat.changed_ns + kRacyNs >= read_ns;
}

namespace {

// The one body of both forms. A form's Look(stat) tells whether a regular file is there, with its stat data
// (false: the thread's last error set); its Read(visit, opened) hands the file's bytes to visit and gives
// the stat data of the file it opened.
template <class Form>
bool ContentOf(const Form& form, tmsysfile_content& content) {
    tmsysfile_content seen;
    if (!form.Look(seen.stat)) return false;
    seen.read_ns = tmsysfile_file_system::Now(seen.stat.device);
    tmdigest_stream stream;
    tmsysfile_stat opened;
    if (!form.Read([&stream](std::span<const uint8_t> block) { stream.Update(block); }, opened)) return false;
    seen.digest = stream.Final();
    // The file read is the one looked at, and it did not change while it was read.
    tmsysfile_stat after;
    if (!(opened == seen.stat) || !form.Look(after) || !(after == seen.stat)) {
        tmsysfile::SetLastError(EAGAIN, "the file changed while it was read");
        return false;
    }
    content = seen;
    return true;
}

template <class Form>
tmsysfile_content_match MatchOf(const Form& form, const tmsysfile_content& known, tmsysfile_content* now) {
    tmsysfile_stat stat;
    if (!form.Look(stat)) return tmsysfile_content_match::kMissing;
    if (stat == known.stat && !known.Racy() && tmsysfile_file_system::KeepsStatData(stat, form.Where())) {
        if (now) *now = known;
        return tmsysfile_content_match::kSame;
    }
    tmsysfile_content read_now;
    if (!ContentOf(form, read_now)) {
        return tmsysfile::LastError() == EAGAIN ? tmsysfile_content_match::kChanged
                                                : tmsysfile_content_match::kMissing;
    }
    if (now) *now = read_now;
    return read_now.digest == known.digest ? tmsysfile_content_match::kSameContent
                                           : tmsysfile_content_match::kChanged;
}

// The path form: links followed.
struct path_form {
    const tmfilename& path;

    bool Look(tmsysfile_stat& stat) const { return tmsysfile::StatOf(path, stat); }
    const tmfilename& Where() const { return path; }
    bool Read(const tmsysfile::block_visitor& visit, tmsysfile_stat& opened) const {
        return tmsysfile::ReadFileInBlocks(path, visit, nullptr, nullptr, &opened);
    }
};

// The folder form: the name reached through the folder, a link there not followed.
struct folder_form {
    const tmsysfile_folder& folder;
    const tmfilename& name;

    bool Look(tmsysfile_stat& stat) const {
        int error = 0;
        const tmsysfile_folder::kind kind = folder.KindOf(name, &stat, &error);
        if (kind == tmsysfile_folder::kFile) return true;
        tmsysfile::SetLastError(kind == tmsysfile_folder::kMissing  ? error
                                : kind == tmsysfile_folder::kFolder ? EISDIR
                                                                    : EINVAL);
        return false;
    }
    bool Read(const tmsysfile::block_visitor& visit, tmsysfile_stat& opened) const {
        return folder.ReadFile(name, ~uint64_t{0}, visit, &opened);
    }
    tmfilename Where() const { return folder.Path(); }
};

}  // namespace

bool TmContentOf(const tmfilename& path, tmsysfile_content& content) {
    return ContentOf(path_form{path}, content);
}

tmsysfile_content_match TmContentMatch(const tmfilename& path, const tmsysfile_content& known,
                                       tmsysfile_content* now) {
    return MatchOf(path_form{path}, known, now);
}

bool TmContentOf(const tmsysfile_folder& folder, const tmfilename& name, tmsysfile_content& content) {
    return ContentOf(folder_form{folder, name}, content);
}

tmsysfile_content_match TmContentMatch(const tmsysfile_folder& folder, const tmfilename& name,
                                       const tmsysfile_content& known, tmsysfile_content* now) {
    return MatchOf(folder_form{folder, name}, known, now);
}
