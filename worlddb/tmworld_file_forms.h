#pragma once
// The one way the world database files are written: text on request, otherwise the compressed form of the
// binary record (lzham, level 3, no key).

#include "foundation/tmfilename.h"
#include "reflection/tm2file.h"

inline constexpr int32_t kTmWorldFileMode = 1;  // compressed with lzham
inline constexpr int32_t kTmWorldFileLevel = 3;

// The tmobject_ref of a record that is only read from: saving never writes to the object.
template <tm_record T>
tmobject_ref TmConstObjectRef(const T& record) {
    return {T::GetTypeDesc(), const_cast<T*>(&record)};
}

// Writes source as a text property file (text set) or a compressed one; true when it was written whole.
inline bool TmSaveWorldFile(tmobject_ref source, const tmfilename& path, bool text) {
    tm2file file;
    return text ? file.SaveFileText(path, source)
                : file.SaveFile(path, source, kTmWorldFileMode, kTmWorldFileLevel);
}
