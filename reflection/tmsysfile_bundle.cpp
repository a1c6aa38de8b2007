// File bundles: the two records, the look-up by name and the packing of a folder.
#include "reflection/tmsysfile_bundle.h"

#include <utility>

#include "foundation/tmsysfile.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

namespace {

// Bundles are saved as scenes and animations are: lzham at level 3 (lzham's highest), no key.
constexpr int32_t kSaveMode = 1;
constexpr int32_t kSaveLevel = 3;

static_assert("tmsysfile_bundle"_tmhash == 0x8addd68094d22db6ull);
static_assert("tmsysfile_bundle_file"_tmhash == 0x250a76d2740ebfebull);

}  // namespace

TM_RECORD_BEGIN(tmsysfile_bundle_file)
    TM_MEMBER(filename)
    TM_MEMBER(folder)
    TM_MEMBER(data)
TM_RECORD_END()

TM_RECORD_BEGIN(tmsysfile_bundle)
    TM_MEMBER(files)
TM_RECORD_END()

void tmsysfile_bundle::Destroy() {
    files.Destroy();
}

void tmsysfile_bundle::AddFile(const tmstring8& filename, const tmstring8& folder, const tmbytes& data) {
    // Copied before the list may move its elements: the arguments may live in one of them.
    tmsysfile_bundle_file file{filename, folder, data};
    files.Add(std::move(file));
}

uint64_t tmsysfile_bundle::AddFolder(const tmfilename& folder) {
    uint64_t added = 0;
    tmbytes bytes;
    for (const tmfilename& name : tmsysfile::ListFiles(folder, u"*")) {
        tmfilename path;
        if (!tmsysfile::JoinSafe(folder, name.View(), path)) continue;
        if (tmsysfile::ReadFile(path, bytes, 0, 0) <= 0) continue;
        AddFile(tmstring8::InitStoredName(name.View()), tmstring8(), bytes);
        ++added;
    }
    return added;
}

const tmsysfile_bundle_file* tmsysfile_bundle::FindFile(const tmfilename& path) const {
    const tmstring8 stored = tmstring8::InitStoredName(path.View());
    for (const tmsysfile_bundle_file& file : files) {
        if (file.filename.Equals(stored.View())) return &file;
    }
    return nullptr;
}

bool tmsysfile_bundle::Save(const tmfilename& path) const {
    tm2file file;
    // The writers only read through the reference.
    const tmobject_ref source{GetTypeDesc(), const_cast<tmsysfile_bundle*>(this)};
    return file.SaveFile(path, source, kSaveMode, kSaveLevel, tmstring8());
}
