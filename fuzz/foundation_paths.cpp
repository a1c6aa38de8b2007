// Fuzz target: the path operations of tmfilename and the file layer's name checks, on arbitrary 16-bit text.
//
// Input: one byte that splits the rest into a folder and a name, then the text as little-endian 16-bit
// units (an odd last byte is widened alone). Nothing here touches the file system.
//
// Invariants checked, for every path p:
// - GetFolder(p) followed by GetFileName(p) is p, unit for unit (the split is at the same separator);
// - the folder is empty or ends with a separator, and the file name holds no separator beyond position 0;
// - InitNormalized is idempotent and leaves no separator run and no '\' after the first two units;
// - StripExtension(p) is p, or p cut before a '.' that begins the text GetExtension8 returns;
// - after SetExtension("tsc") a non-empty path has the extension "tsc";
// - a name that UnsafeNameReason accepts joins to folder + '/' + name (with '/' for '\'), and the joined
//   tail holds no ".." component; a refused name is empty, absolute, has a drive, a zero unit or a "..".
// - MatchWildcard: every name matches "*" and itself (when it holds no wildcard).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmsysfile.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsSeparator(char16_t u) {
    return u == u'/' || u == u'\\';
}

bool HasParentComponent(std::u16string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (text.substr(start, end - start) == u"..") return true;
        start = end + 1;
    }
    return false;
}

void CheckParts(const tmfilename& path) {
    const tmfilename folder = path.GetFolder();
    const tmfilename name = path.GetFileName();
    Check(folder.ConcatFilename(name).Equals(path));
    Check(folder.IsEmpty() || IsSeparator(folder[folder.Length() - 1]));
    for (uint64_t i = 0; i < name.Length(); ++i) Check(!(folder.Length() + i > 0 && IsSeparator(name[i])));
    Check(name.GetFileName().Equals(name));

    const tmfilename stem = path.GetFileStem();
    Check(name.StartsWith(stem));
    Check(path.GetFileStem8().Length() <= stem.Length());
    (void)path.GetFileName8();

    tmfilename stripped;
    tmfilename::StripExtension(path, stripped);
    const tmstring8 extension = path.GetExtension8();
    if (stripped.Length() == path.Length()) {
        Check(stripped.Equals(path) && extension.IsEmpty());
    } else {
        Check(path.StartsWith(stripped) && path[stripped.Length()] == u'.');
        Check(extension.Equals(path.Tail(stripped.Length() + 1).ToString8()));
    }

    tmfilename renamed = path;
    renamed.SetExtension("tsc");
    if (!path.IsEmpty()) Check(renamed.GetExtension8().Equals("tsc"));

    const tmfilename normal = tmfilename::InitNormalized(path);
    Check(tmfilename::InitNormalized(normal).Equals(normal));
    for (uint64_t i = 0; i < normal.Length(); ++i) {
        if (i >= 2) Check(normal[i] != u'\\');
        if (i >= 3) Check(!(normal[i] == u'/' && normal[i - 1] == u'/'));
    }
    Check(normal.Length() <= path.Length());

    (void)path.FindNoCase(u"TaP");
    (void)path.Compare(normal);
    tmfilename lower = path;
    lower.ToLowerAscii();
    Check(lower.FindNoCase(path) == (path.IsEmpty() ? kTmNotFound : 0));
}

void CheckJoin(const tmfilename& folder, std::u16string_view name) {
    const char* reason = tmsysfile::UnsafeNameReason(name);
    const bool expected_refusal =
        name.empty() || name == u"." || IsSeparator(name[0]) ||
        (name.size() >= 2 && name[1] == u':' &&
         ((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z'))) ||
        name.find(u'\0') != std::u16string_view::npos || HasParentComponent(name);
    Check((reason != nullptr) == expected_refusal);
    if (reason) return;  // JoinSafe would log and refuse
    tmfilename joined;
    Check(tmsysfile::JoinSafe(folder, name, joined));
    tmfilename prefix = folder;
    prefix.ReplaceChar(u'\\', u'/');
    if (!prefix.IsEmpty() && prefix[prefix.Length() - 1] != u'/') prefix.AppendChar(u'/');
    Check(joined.StartsWith(prefix));
    const tmfilename tail = joined.Tail(prefix.Length());
    Check(tail.Length() == name.size() && tail.FindChar(u'\\') == kTmNotFound);
    Check(!HasParentComponent(tail));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t split_byte = data[0];
    ++data, --size;
    tmfilename all;
    for (size_t i = 0; i < size; i += 2) {
        const char16_t low = data[i];
        const char16_t high = i + 1 < size ? data[i + 1] : 0;
        all.AppendChar(static_cast<char16_t>(low | (high << 8)));
    }
    CheckParts(all);

    const uint64_t split = all.IsEmpty() ? 0 : split_byte % (all.Length() + 1);
    const tmfilename folder = all.Left(split);
    const tmfilename name = all.Tail(split);
    CheckParts(folder);
    CheckJoin(folder, name);

    Check(tmsysfile::MatchWildcard(name, u"*"));
    if (name.FindChar(u'*') == kTmNotFound && name.FindChar(u'?') == kTmNotFound) {
        Check(tmsysfile::MatchWildcard(name, name));
    }
    (void)tmsysfile::MatchWildcard(name, folder);
    return 0;
}
