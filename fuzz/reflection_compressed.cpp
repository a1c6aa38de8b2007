// Compressed property files from untrusted bytes, loaded into a file bundle through LoadFromMemory, once
// without a key and once with the key "fuzz" (the seeds hold files saved with each). Invariants: nothing
// reads outside the buffers (ASan), every stored name finds an element of that name, and a bundle that
// loaded writes an inner image that loads back to the same image.
#include <cstdint>
#include <cstring>

#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"

namespace {

bool SameBytes(const tmbytes& a, const tmbytes& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.data, b.data, a.Size()) == 0);
}

void LoadAndCheck(std::span<const uint8_t> input, const tmstring8& key) {
    tm2file file;
    tmsysfile_bundle bundle;
    const bool loaded =
        file.LoadFromMemory(input, tmstring16::InitFromCString("fuzz.tbf"), TmObjectRef(bundle), key);
    if (!loaded) return;

    for (const tmsysfile_bundle_file& element : bundle.files) {
        const tmfilename name = tmfilename::InitFromString8(element.filename.View());
        const tmsysfile_bundle_file* found = bundle.FindFile(name);
        if (!found || !found->filename.Equals(element.filename.View())) __builtin_trap();
    }

    tmbytes image;
    tm2file::WriteObjectRecord(image, TmObjectRef(bundle));
    tm2file again;
    again.buffer = image;
    tmsysfile_bundle reread;
    if (!again.ReadObjectRecord(TmObjectRef(reread))) __builtin_trap();
    tmbytes second;
    tm2file::WriteObjectRecord(second, TmObjectRef(reread));
    if (!SameBytes(image, second)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    LoadAndCheck(input, tmstring8());
    LoadAndCheck(input, tmstring8::InitFromCString("fuzz"));
    return 0;
}
