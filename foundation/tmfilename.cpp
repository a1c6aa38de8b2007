/*
 * Builds paths from 8-bit, UTF-8, name and 16-bit text, and takes them apart at the last separator
 * and at the extension's dot. LastSeparator and ExtensionDot are the shared primitives: the
 * folder, file-name and extension queries cut around them, and StripExtension and SetExtension
 * truncate at ExtensionDot.
 */
#include "foundation/tmfilename.h"

tmfilename tmfilename::InitFromString8(std::string_view text) {
    return InitFromName(tmnametext(text.data(), text.size()));
}

tmfilename tmfilename::InitFromName(tmnametext name) {
    tmfilename result;
    result.ClearReserve(name.length);
    result.AppendBytes(name.text, name.length);
    return result;
}

tmfilename tmfilename::InitFromUtf8(std::string_view bytes) {
    tmfilename result;
    result.ClearReserve(bytes.size());
    result.AppendUtf8(bytes);
    return result;
}

tmfilename tmfilename::InitNormalized(std::u16string_view source) {
    tmfilename result;
    result.ClearReserve(source.size());  // normalising never lengthens a path
    uint64_t i = 0;
    // The two leading backslashes are copied and the loop starts after them, so they survive
    // instead of collapsing into one '/'.
    if (source.size() >= 2 && source[0] == u'\\' && source[1] == u'\\') {
        result.AppendChar(u'\\');
        result.AppendChar(u'\\');
        i = 2;
    }
    bool in_run = false;
    for (; i < source.size(); ++i) {
        const bool separator = TmIsPathSeparator(source[i]);
        if (!separator) {
            result.AppendChar(source[i]);
        } else if (!in_run) {
            result.AppendChar(u'/');
        }
        // in_run remembers that the previous unit was a separator, so "a//\b" becomes "a/b".
        in_run = separator;
    }
    return result;
}

uint64_t tmfilename::LastSeparator() const {
    // Scans from Length() - 1 down to 1 and never tests position 0; an empty or one-unit path
    // gives kTmNotFound.
    for (uint64_t i = Length(); i-- > 1;) {
        if (TmIsPathSeparator((*this)[i])) return i;
    }
    return kTmNotFound;
}

uint64_t tmfilename::ExtensionDot() const {
    const uint64_t dot = FindLastChar(u'.');
    if (dot == kTmNotFound || dot == 0) return kTmNotFound;
    const uint64_t separator = LastSeparator();
    // A dot before the last separator lies in a folder name: for "a.b/c" the dot is at 1 and the
    // separator at 3.
    if (separator != kTmNotFound && separator > dot) return kTmNotFound;
    return dot;
}

tmfilename tmfilename::GetFolder() const {
    const uint64_t separator = LastSeparator();
    return separator == kTmNotFound ? tmfilename() : Left(separator + 1);
}

tmfilename tmfilename::GetFileName() const {
    const uint64_t separator = LastSeparator();
    return separator == kTmNotFound ? *this : Tail(separator + 1);
}

tmfilename tmfilename::GetFileStem() const {
    tmfilename name = GetFileName();
    const uint64_t dot = name.FindLastChar(u'.');
    // dot > 0 keeps a name such as ".profile" whole.
    if (dot != kTmNotFound && dot > 0) name.Truncate(dot);
    return name;
}

tmstring8 tmfilename::GetFileStem8() const {
    const tmfilename name = GetFileName();
    // This takes the first dot, unlike GetFileStem: "a.tar.gz" gives "a" here but "a.tar" there.
    return tmstring8::InitFromString16(name.View().substr(0, name.FindChar(u'.')));
}

tmstring8 tmfilename::GetExtension8() const {
    const uint64_t dot = ExtensionDot();
    return dot == kTmNotFound ? tmstring8() : tmstring8::InitFromString16(View().substr(dot + 1));
}

void tmfilename::StripExtension(const tmfilename& source, tmfilename& destination) {
    const uint64_t dot = source.ExtensionDot();
    destination.CopyAssign(source);
    if (dot != kTmNotFound) destination.Truncate(dot);
}

void tmfilename::SetExtension(tmnametext extension) {
    const uint64_t dot = ExtensionDot();
    // "a.txt" with "png" gives "a.png"; "a" gives "a.png".
    if (dot != kTmNotFound) Truncate(dot);
    AppendChar(u'.');
    AppendName(extension);
}
