// The property-file front door: loading, saving and the detection of a buffer's form.
#include "reflection/tm2file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/tmbyteorder.h"
#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file_records.h"

namespace {

constexpr tmhashname kFileChannel = "tmfile_properties";
constexpr tmhashname kCompressedChannel = "tmfile_properties_compressed";
constexpr uint8_t kTextStart[] = {'<', '[', 'f', 'i', 'l', 'e', ']', '['};
constexpr uint8_t kByteOrderMark[] = {0xef, 0xbb, 0xbf};
constexpr uint64_t kMinimumFileSize = 12;
// Units reserved for the text form before it is built.
constexpr uint64_t kTextReserve = 32768;
// How far the start of a file is searched for "<[file][" behind blank and comment lines.
constexpr uint64_t kLeadingTextSearch = 65536;
// Bytes of a file shown in words when it has no form.
constexpr uint64_t kShownBytes = 16;

using tmsysfile::SizeText;

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool IsUsable(tmobject_ref ref) {
    return ref.type != nullptr && ref.object != nullptr;
}

// The first bytes as a quoted text for a line: printable ASCII as it is ('"' and '\\' escaped), every
// other byte as \xNN, "..." after the quote when there are more.
tmstring8 ShownBytes(std::span<const uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    tmstring8 shown = tmstring8::InitFromCString("\"");
    for (uint64_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
        const uint8_t b = bytes[i];
        if (b == '"' || b == '\\') {
            shown.AppendChar('\\');
            shown.AppendChar(static_cast<char>(b));
        } else if (b >= 0x20 && b < 0x7f) {
            shown.AppendChar(static_cast<char>(b));
        } else {
            const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            shown.AppendString8(std::string_view(escaped, sizeof escaped));
        }
    }
    shown.AppendChar('"');
    if (bytes.size() > kShownBytes) shown.AppendString8("...");
    return shown;
}

// What stands before "<[file][" in a text that begins with blanks, blank lines or "//" comment lines
// before it: "blanks", "a blank line" or "a comment line" (a comment before blank lines wins), and the line
// of the "<[file][" (from 1). False when the bytes before it are anything else, or there is none near the
// start.
bool LeadingText(std::span<const uint8_t> bytes, const char*& what, uint64_t& line) {
    const std::span<const uint8_t> start = bytes.first(std::min<uint64_t>(bytes.size(), kLeadingTextSearch));
    uint64_t i = StartsWith(start, kByteOrderMark) ? sizeof kByteOrderMark : 0;
    bool comment = false;
    line = 1;
    while (i < start.size()) {
        if (StartsWith(start.subspan(i), kTextStart)) {
            what = comment ? "a comment line" : line > 1 ? "a blank line" : "blanks";
            return i > 0;
        }
        const uint8_t b = start[i];
        if (b == '/' && i + 1 < start.size() && start[i + 1] == '/') {
            comment = true;
            while (i < start.size() && start[i] != '\n' && start[i] != '\r') ++i;
            continue;
        }
        // LF, CR LF and a lone CR each end one line, as the text reader counts them.
        if (b == '\n' || (b == '\r' && (i + 1 >= start.size() || start[i + 1] != '\n'))) {
            ++line;
        } else if (b != ' ' && b != '\t' && b != '\r') {
            return false;
        }
        ++i;
    }
    return false;
}

bool IsUtf16Text(std::span<const uint8_t> bytes) {
    const auto starts = [&](std::initializer_list<uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    // A byte-order mark of either order, or "<[" as 16-bit units of either order.
    return starts({0xff, 0xfe}) || starts({0xfe, 0xff}) || starts({'<', 0, '[', 0}) ||
           starts({0, '<', 0, '['});
}

}  // namespace

void TmLogUnwritable(std::string_view save, const tmfilename& path, const tmunwritable& unwritable) {
    tmsysfile::SetLastError(EINVAL, "a value would not read back as it is (the line names it)");
    tmsyslog::Error(kFileChannel,
                    "(tm2file::%s failed. error writing file '%s': property '%s' of type '%s' holds %s)\n",
                    save, path, unwritable.member->name, unwritable.type->name, unwritable.reason);
}

void TmLogNarrowed(const tmfilename& path, const tmunwritable& unwritable) {
    if (!unwritable.narrowed) return;
    // By its name: what a file holds is told the same wherever its folder lies (the line goes into the
    // conversion record of the airport that wrote it).
    tmsyslog::Warning(
        kFileChannel,
        "(tm2file::SaveFile: file '%s': property '%s' of type '%s' holds characters above U+00FF, "
        "saved as '?')\n",
        path.GetFileName(), unwritable.narrowed->name, unwritable.narrowed_type->name);
}

bool tm2file::StartsAsText(std::span<const uint8_t> bytes) {
    if (StartsWith(bytes, kTextStart)) return true;
    return StartsWith(bytes, kByteOrderMark) && StartsWith(bytes.subspan(sizeof kByteOrderMark), kTextStart);
}

bool tm2file::LoadFile(const tmfilename& path, tmobject_ref target, const tmstring8& key) {
    file_name.CopyAssign(path);
    failure.Clear();
    failure_line = 0;
    uint64_t size = 0;
    const int64_t read = tmsysfile::ReadFileWithin(path, buffer, size_limit, &size);
    if (read <= 0) {
        if (read == tmsysfile::kOverLimit) {
            SetFailure("it is %s, more than the %s a property file may hold", tmsysfile::SizeText(size),
                       tmsysfile::SizeText(size_limit));
        } else if (read == tmsysfile::kNothingAtOffset) {
            SetFailure("it is empty");
        } else {
            failure = tmsysfile::LastErrorText();
        }
        tmsyslog::Error(kFileChannel, "(tm2file::LoadFile failed. error loading file '%s': %s)\n", path,
                        failure);
        return false;
    }
    return ParseBuffer(path, target, key);
}

bool tm2file::LoadFromMemory(std::span<const uint8_t> bytes, const tmstring16& name, tmobject_ref target,
                             const tmstring8& key) {
    const uint64_t n = bytes.size();
    const bool is_buffer = bytes.data() == buffer.data && n == buffer.Size();
    if (!is_buffer) {
        const bool inside =
            n > 0 && bytes.data() >= buffer.data && bytes.data() < buffer.data + buffer.Size();
        if (inside) {
            // A part of the buffer itself: move it to the front.
            std::memmove(buffer.data, bytes.data(), n);
            buffer.Resize(n);
        } else {
            buffer.Clear();
            if (n > buffer.Capacity()) buffer.ClearReserve(n);
            buffer.AppendBytes(bytes.data(), n);
        }
    }
    return ParseBuffer(tmfilename::FromView(name.View()), target, key);
}

bool tm2file::ParseBuffer(const tmfilename& name, tmobject_ref target, const tmstring8& key) {
    source_name.CopyAssign(name);
    root_type_id = 0;
    root_type_name.Clear();
    nul_line = 0;
    nul_member = nullptr;
    failure.Clear();
    failure_line = 0;
    if (!IsUsable(target)) {
        SetFailure("there is no record to read it into");
        return false;
    }
    const bool read = ParseForm(target, key);
    if (!read && failure.IsEmpty()) SetFailure("it does not read as a property file");
    return read;
}

bool tm2file::ParseForm(tmobject_ref target, const tmstring8& key) {
    const std::span<const uint8_t> bytes = buffer.Span();
    const uint64_t size = bytes.size();
    if (size == 0) return RefuseForm("it is empty");
    if (size < kMinimumFileSize)
        return RefuseForm("it is too short to be a property file (%s)", SizeText(size));
    if (StartsAsText(bytes)) return ReadText(target);
    if (TmLoadLe64(bytes.data()) == kTmFileCompressedId) return ReadCompressed(source_name, target, key);
    // A binary file carries its root type id twice, in the top_level record and in the object record at
    // offset 32. A file holding the container's id only in the second is a compressed file whose first
    // bytes are damaged: read as binary it would fill nothing and pass for an empty record.
    if (size >= 2 * kTmRecordHeaderSize &&
        TmLoadLe64(bytes.data() + kTmRecordHeaderSize) == kTmFileCompressedId) {
        SetFailure("its compressed container is damaged (its first record's type id)");
        LogHeldWarnings();
        tmsyslog::Error(kCompressedChannel, "error loading file '%s':  %s\n", source_name, failure);
        return false;
    }
    if (size >= kTmRecordHeaderSize && TmLoadLe64(bytes.data() + 16) == size) return ReadBinary(target);

    // No form: the line says what the bytes are where that is quickly told.
    if (size >= 24 && TmLoadLe64(bytes.data() + 8) == tm2file_records::kTopLevelHash) {
        return RefuseForm("its size field says %u bytes, the file has %u", TmLoadLe64(bytes.data() + 16),
                          size);
    }
    if (bytes[0] == 0x1f && bytes[1] == 0x8b) return RefuseForm("it is gzip data, not property data");
    if (IsUtf16Text(bytes)) return RefuseForm("it is UTF-16 text: text property data is UTF-8");
    const char* leading = nullptr;
    uint64_t line = 0;
    if (LeadingText(bytes, leading, line)) {
        return RefuseForm("it has %s before \"<[file][\" on line %u: text property data begins with it",
                          leading, line);
    }
    return RefuseForm("it is neither text, compressed nor binary property data (it starts with %s)",
                      ShownBytes(bytes));
}

bool tm2file::SaveFile(const tmfilename& path, tmobject_ref source, int32_t mode, int32_t level,
                       const tmstring8& key) {
    tmsysfile::ClearLastError();
    if (!IsUsable(source)) return NoRecordToSave();
    if (mode != 0) return SaveCompressed(path, source, mode, level >= 0 && level <= 2 ? level : 3, key);
    tmbytes out;
    tmunwritable unwritable;
    WriteBinary(out, source, &unwritable);
    if (unwritable.member) {
        TmLogUnwritable("SaveFile", path, unwritable);
        return false;
    }
    TmLogNarrowed(path, unwritable);
    if (!tmsysfile::WriteFile(path, out)) {
        tmsyslog::Error(kFileChannel, "(tm2file::SaveFile failed. error writing file '%s': %s)\n", path,
                        tmsysfile::LastErrorText());
        return false;
    }
    return true;
}

bool tm2file::SaveFileText(const tmfilename& path, tmobject_ref source) {
    tmsysfile::ClearLastError();
    if (!IsUsable(source)) return NoRecordToSave();
    tmstring16 text = tmstring16::InitReserve(kTextReserve);
    tmunwritable unwritable;
    if (!WriteText(text, source, &unwritable)) {
        TmLogUnwritable("SaveFileText", path, unwritable);
        return false;
    }
    if (!tmsysfile::WriteTextUtf8(path, text.View())) {
        tmsyslog::Error(kFileChannel, "(tm2file::SaveFileText failed. error writing file '%s': %s)\n", path,
                        tmsysfile::LastErrorText());
        return false;
    }
    return true;
}

bool tm2file::NoRecordToSave() {
    tmsysfile::SetLastError(EINVAL, "there is no record to save");
    return false;
}

bool tm2file::RefusesRoot(const tmtype_desc& target, bool text) {
    if (!require_target_root || root_type_id == 0) return false;
    if (root_type_id == (text ? target.name.hash : target.id)) return false;
    if (!root_type_name.IsEmpty()) {
        SetFailure("it holds a '%s', not a '%s'", root_type_name, target.name);
    } else {
        char id[24];
        std::snprintf(id, sizeof id, "0x%016llx", static_cast<unsigned long long>(root_type_id));
        SetFailure("it holds a record of type id %s, not a '%s'", static_cast<const char*>(id), target.name);
    }
    LogFailure();
    return true;
}

void TmReadWarning(tmhashname channel, tmlist<tm2file_warning>* held, std::string_view place,
                   std::string_view words, std::string_view path) {
    if (!held) {
        tmsyslog::Warning(channel, "%s  %s\n", place, words);
        return;
    }
    tm2file_warning& warning = *held->AddDefault();
    warning.message = tmstring8::FromView(place);
    warning.message.AppendString8("  ");
    warning.message.AppendString8(words);
    warning.words = tmstring8::FromView(words);
    warning.path = tmstring8::FromView(path);
}

void tm2file::LogHeldWarnings() const {
    if (!held_warnings) return;
    for (const tm2file_warning& warning : *held_warnings)
        tmsyslog::Warning(kFileChannel, "%s\n", warning.message);
    held_warnings->Clear();
}

void tm2file::LogFailure() const {
    LogHeldWarnings();
    tmsyslog::Error(kFileChannel, "(error loading file '%s': %s)\n", source_name, failure);
}
