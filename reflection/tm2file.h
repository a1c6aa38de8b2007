#pragma once
// tm2file: the property-file reader and writer. Every file of the engine's own formats is one registered
// record stored with all its members, in one of three forms that the loaders tell apart by content:
//
//   text        "<[file][][]" then one bracketed element per member (tm2file_text.cpp); UTF-8 on disk
//   binary      a tree of self-sized 32-byte-header records (tm2file_binary.cpp)
//   compressed  a binary file whose root record, of type id kTmFileCompressedId, holds the compressed
//               image of an inner text or binary form (tm2file_compressed.cpp)
//
// Loading fills the caller's object member by member, matching member names by their hash: the root type
// is not checked unless the caller requires the target's own (require_target_root), unknown names are
// skipped, members the file lacks keep the values the object had, and a stored list replaces the list's
// contents. The readers read every file as the form says, and name in a
// warning line (file, line or offset, member, what was read) every reading that the writer would never have
// produced: an unknown member, a member's type field or type id other than its own, a value text or payload
// in another form than the writer's, a value its member cannot hold as it is (a text beyond a fixed
// string's capacity, a character beyond 8 bits in 8-bit text, a number beyond its type), a list element of
// another type or place, a member given twice, text outside the elements or between their fields, a record
// after the object record. Only bytes without a reading fail the load, with an error line naming the file.
// Saving is the other way round: what the writer writes reads back as it was (to the 15 digits of a
// number's text), or the save is refused with a line naming the member and what it holds. Both readers take
// any bytes: nothing reads outside the buffer, every scan moves forward, and nesting follows the target
// type's members (a record type cannot contain itself), so no input makes a reader loop or recurse without
// bound.
//
// Every failed load says why in one error line naming the file, and keeps the reason in words (failure)
// for the caller's own line: "it is empty", "it is too short to be a property file (5 bytes)", "its size
// field says 4096 bytes, the file has 4000", "it is gzip data, not property data", "line 12: the text ends
// inside an open element". A file is read within a size limit (size_limit, kTmPropertyFileLimit unless the
// caller sets another): a larger one is refused by its size before anything of it is read, and so is a
// compressed file whose content would be larger. Loading a file costs about its size in memory, besides the
// records it fills (a compressed one: its stream and its content).
//
//   tm_airport_pd airport;                                          // constructed with its defaults
//   tm2file file;
//   if (!file.LoadFile(path, TmObjectRef(airport))) return false;   // an unreadable file is logged
//   file.SaveFileText(text_path, TmObjectRef(airport));
//
// A context is used by one thread at a time; contexts of different threads share only the read-only type
// descriptors and the log.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsyslog_format.h"
#include "reflection/tmmember_kinds.h"
#include "reflection/tmtype_desc.h"

// The type id of tmfile_compressed: a binary file whose root record carries it is in compressed form.
inline constexpr uint64_t kTmFileCompressedId = 0xb7eb3cb7c724feb5ull;
// Bytes of a binary record header: type id, name hash, size A, size B (each a little-endian u64).
inline constexpr uint64_t kTmRecordHeaderSize = 32;
// The largest property file a load reads, and the largest content a compressed one may hold: 256 MiB, some
// five times the largest airport placement file in text form and far below a machine's memory, which
// several airports converted at once share. Texture files, whose levels may reach the image limit, are
// read with a limit of their own.
inline constexpr uint64_t kTmPropertyFileLimit = uint64_t{256} << 20;

// The tmobject_ref of a registered record.
template <tm_record T>
tmobject_ref TmObjectRef(T& record) {
    return {T::GetTypeDesc(), &record};
}

// visit(index, element) for each element record of a list or an array member of records, in index order
// (for a pointer list, the records pointed to). For the writers, which only read through the addresses.
template <class Visit>
void TmForEachElementRecord(const tmmember_desc& member, const void* object, Visit visit) {
    // The kinds address elements through non-const pointers.
    void* mutable_object = const_cast<void*>(object);
    const uint64_t count = member.GetCount(object);
    for (uint64_t i = 0; i < count; ++i) {
        if (const void* element = member.GetElementAddress(mutable_object, i)) visit(i, element);
    }
}

// The first member whose value a form would not give back as it is, as the writers report it: the save is
// refused with a line naming the member and the reason. The binary writer also keeps the first member whose
// 16-bit text it narrows to 8 bits (a string8's character above U+00FF, stored as '?'): such a save goes
// on, with a warning naming the member.
struct tmunwritable {
    const tmtype_desc* type = nullptr;      // the record type that registers the member
    const tmmember_desc* member = nullptr;  // null: every value can be written
    std::string_view reason;                // what the value holds, the words after "holds"
    const tmtype_desc* narrowed_type = nullptr;
    const tmmember_desc* narrowed = nullptr;  // null: no text narrowed

    // Keeps the first member found.
    void Note(const tmtype_desc& record, const tmmember_desc& value_member, std::string_view why) {
        if (member || why.empty()) return;
        type = &record;
        member = &value_member;
        reason = why;
    }
    // Keeps the first member whose text is narrowed.
    void NoteNarrowed(const tmtype_desc& record, const tmmember_desc& value_member) {
        if (narrowed) return;
        narrowed_type = &record;
        narrowed = &value_member;
    }
};

// A reader's warning line held for the caller with the element it is about (tm2file::held_warnings).
struct tm2file_warning {
    tmstring8 message;  // the line after its mark, without its line end: "<file>:<line>:  <words>"
    tmstring8 words;  // what it says after its place: "'intensity': beyond float32, read as infinity: '1e39'"
    tmstring8 path;   // the element it is about, from the root record as the file names it: "tarmacs[3]",
                      // "lights[0].intensity", "tarmacs[3].levle" (an unknown key); empty: none (text
                      // outside every element, a byte that is not UTF-8, a member of no element's record)
};

// A reader's warning, the line "<place>  <words>": logged on the channel as a warning, or, with held given,
// held there with the element it is about (path) instead.
void TmReadWarning(tmhashname channel, tmlist<tm2file_warning>* held, std::string_view place,
                   std::string_view words, std::string_view path);

// One load or save context: the path of the last LoadFile and the bytes being read (or, during a
// compressed save, the serialised inner record). Owned by the caller, used by one thread at a time.
class tm2file {
public:
    tm2file() = default;
    tm2file(const tm2file&) = delete;
    tm2file& operator=(const tm2file&) = delete;

    // --- Entry points ---

    // Reads the whole file into the buffer and parses it into target. A file that cannot be read, is empty
    // or is larger than size_limit (told by its size, before it is read) logs "(tm2file::LoadFile failed.
    // error loading file '<path>': <failure>)" and leaves target untouched; the parse's failures are
    // ParseBuffer's.
    bool LoadFile(const tmfilename& path, tmobject_ref target, const tmstring8& key = tmstring8());
    // Parses property-file bytes held in memory (a tmbytes converts; it may be this context's own buffer).
    // name stands for the file in the readers' lines (source_name); file_name stays as it was.
    bool LoadFromMemory(std::span<const uint8_t> bytes, const tmstring16& name, tmobject_ref target,
                        const tmstring8& key = tmstring8());
    // Mode 0: the binary form; any other mode: the compressed form (mode 2 deflate, others lzham), with
    // level 0, 1 or 2 as given and any other level as 3. True when the file was written completely. A value
    // that the binary form would not give back (WriteBinary) fails with one error line naming its member;
    // nothing is written.
    bool SaveFile(const tmfilename& path, tmobject_ref source, int32_t mode, int32_t level,
                  const tmstring8& key = tmstring8());
    // The text form as UTF-8 without a byte-order mark. True when the file was written completely. A value
    // that the text form would not give back (WriteText) fails with one error line naming its member;
    // nothing is written.
    bool SaveFileText(const tmfilename& path, tmobject_ref source);
    // Form detection over the buffer, then the matching reader; name becomes source_name. A buffer of no
    // form fails with one line "(error loading file '<name>': <failure>)", the target untouched: empty,
    // fewer than 12 bytes ("too short"), a binary file whose root size field differs from its size ("its
    // size field says ..."), gzip or UTF-16 data, text with blank or comment lines before "<[file][" (a text
    // file begins with it: nothing may stand before it, not even what the text reader skips between
    // elements), anything else ("neither text, compressed nor binary property data", with its first
    // bytes). A binary buffer whose object record, but not its top_level record, carries the compressed
    // container's type id (a compressed file with damaged first bytes) fails too. The readers' own
    // failures keep their reasons in failure as well.
    bool ParseBuffer(const tmfilename& name, tmobject_ref target, const tmstring8& key);

    // True when the bytes start with "<[file][", with or without a UTF-8 byte-order mark in front.
    static bool StartsAsText(std::span<const uint8_t> bytes);

    // --- Text form (tm2file_text.cpp) ---

    // Appends the whole text form of source. False when a value would not read back from it as it is; the
    // first such member goes to unwritable. The form has no escapes: a value holding ']' would end early, a
    // TAB would read as a blank, a CR as a line end, a line starting with "//" as a comment, and a lone
    // surrogate has no UTF-8; a value's own text may end at its zero byte, and a string element that needs
    // quotes or parentheses cannot hold both '"' and ')' (tmmember_desc::WriteText). The text is appended
    // either way.
    static bool WriteText(tmstring16& out, tmobject_ref source, tmunwritable* unwritable = nullptr);
    // Reads the buffer as text into target (UTF-8, or one unit per byte when it is not valid UTF-8), as the
    // text form says: the root element is the first element after the file element's fields, and what
    // follows its '>' is not read; each element is read in turn, so a member given twice takes its later
    // value; list elements are read in the order of appearance whatever their type and index fields say;
    // a value text is read by its member's kind (tmmember_desc::ParseText). Every reading the writer would
    // never have produced logs one warning line naming the file (source_name) and the line. A text that
    // ends inside an element, or an element whose type or name field runs across a line break into the next
    // element, fails with one error line naming the file and the line; target then holds what was read
    // before. The buffer's line ends, TABs and comment lines are normalised in place: a CR LF pair is one
    // line break, inside a value too; a TAB or a lone CR inside a value reads as a blank or a line break
    // and is named in a warning with its line. The first string value holding a NUL character is kept in
    // nul_line and nul_member.
    // A text that is not UTF-8 is named in one warning with the line and column of its first byte that is
    // not; a byte-order mark in front is passed over either way.
    bool ReadText(tmobject_ref target);

    // --- Binary form (tm2file_binary.cpp) ---

    // Appends a plain binary file (the top_level record around the object record); returns the bytes
    // written. The first member whose value would not read back as it is (a string's zero byte, where its
    // stored form ends; tmmember_desc::WriteBinary) goes to unwritable; the bytes are appended either way.
    // A string8's units above 255 are no such value: the form stores them as '?', and the first member
    // narrowed so goes to unwritable's narrowed.
    static uint64_t WriteBinary(tmbytes& out, tmobject_ref source, tmunwritable* unwritable = nullptr);
    // Appends the object record alone (the inner image of compressed files); returns the bytes written.
    static uint64_t WriteObjectRecord(tmbytes& out, tmobject_ref source, tmunwritable* unwritable = nullptr);
    // Reads the buffer as a plain binary file whose top_level size equals the buffer size. False, with one
    // error line, when a record's sizes are malformed (the read of its container ends there; what was
    // read before stays) or the object record does not fill the top_level record exactly; false without a
    // line when the top_level record does not span the buffer. Records of unknown members are skipped with
    // the warning "file '<name>': property not found in this context <type>: name hash 0x<hash> at offset
    // <offset>"; a list's children are read as its elements whatever their names (one warning naming the
    // list and the offset of the first child of another name); a member record of another type id, a value
    // payload in another form than the writer's (too short, longer than its value, a string's length past
    // it or a zero byte in it, more or fewer elements than an array holds), a member given twice, and a
    // child beyond a fixed list's capacity (read into its last element), are named in a warning with the
    // offset. Records after the object record that name no member of the target are not read (the first
    // named); any other bytes there fail as malformed.
    bool ReadBinary(tmobject_ref target);
    // Reads the buffer as an object record at offset 0 (a decompressed inner image), which must fill the
    // buffer exactly; malformed sizes as for ReadBinary.
    bool ReadObjectRecord(tmobject_ref target);

    // --- Compressed form (tm2file_compressed.cpp) ---

    // Writes source in compressed form (mode and level as SaveFile passes them on).
    bool SaveCompressed(const tmfilename& path, tmobject_ref source, int32_t mode, int32_t level,
                        const tmstring8& key);
    // Reads the buffer, a binary file of the compressed container, into target.
    bool ReadCompressed(const tmfilename& name, tmobject_ref target, const tmstring8& key);

    // The reason of a failed load in failure, in words that follow the file's name in a line; the format
    // and arguments as the log takes them.
    template <class... A>
    void SetFailure(std::string_view format, const A&... args) {
        failure.Clear();
        tmsyslog::ConvertMessage(format, tmsyslog::MakeArgs(args...), failure);
    }

    tmfilename file_name;    // the path given to the last LoadFile
    tmfilename source_name;  // the file the readers' lines name: LoadFile's path or LoadFromMemory's name
    tmbytes buffer;          // the bytes of the last load (or the inner image of a compressed save)
    // The most bytes a load reads: a larger file, or compressed content, is refused.
    uint64_t size_limit = kTmPropertyFileLimit;
    // Why the last load failed, in words that follow the file's name ("it is empty"); empty after a load
    // that did not fail. Cleared where a load starts.
    tmstring8 failure;
    // The line (from 1) of a text that failed for having no reading, which failure names too; 0 for any
    // other load.
    uint64_t failure_line = 0;
    // The root record the last parse met, which the readers never compare with the target's type: its type
    // id as the binary form stores it (for a compressed file, the inner image's), or, in the text form, the
    // hash of the type name the root element gives, with that name in root_type_name (empty for the other
    // forms). 0 when the parse met no root record.
    uint64_t root_type_id = 0;
    tmstring8 root_type_name;
    // The first string value of the last parse that held a NUL character (U+0000): its line in the text
    // form (0: none) and its member. The writers keep one in 16-bit and fixed strings, so reading it is no
    // departure; a loader whose outputs cannot hold one refuses the file with this line.
    uint64_t nul_line = 0;
    const tmmember_desc* nul_member = nullptr;
    // Off (the default), the readers never compare the root record's type with the target's. On, a root
    // record of another type (its type name in the text form, its type id in the binary forms; for a
    // compressed file, the inner image's) is not read at all: the load fails before any of its members,
    // with the reason "it holds a '<its type>', not a '<target's type>'" (the binary forms give only its
    // type id, "a record of type id 0x..."), so that a file of another kind is refused in one line rather
    // than a warning per member it holds. A text without a root element is read as ever.
    bool require_target_root = false;
    // Logs the warnings held so far (held_warnings) and empties the list: the lines of a load that failed.
    void LogHeldWarnings() const;

    // Null (the default), the readers log their warning lines. Set, they hold them there instead, each with
    // the element it is about, for a caller that tells them where it tells the record's other problems; a
    // load that then fails logs those it held before its own error line.
    tmlist<tm2file_warning>* held_warnings = nullptr;
    // Off (the default), the text reader's lines say how it read what the writer would not have written. On,
    // for a caller that refuses the file for any such line (a configuration, which decides where files go),
    // the lines about names say what to write instead: an unknown key gets the nearest key its record
    // registers ("did you mean 'output_folder'?", TmNearestName) or, with none near, the record's keys,
    // and a type field other than the member's gets the member's own ("write <[string8u][platform][...]>").
    bool strict = false;

private:
    // With require_target_root: false, with the reason kept and one error line, when the root record the
    // parse met is of another type than target. text: the text form's root, compared by its type name.
    bool RefusesRoot(const tmtype_desc& target, bool text);
    // ParseBuffer's form detection and reader, on the buffer.
    bool ParseForm(tmobject_ref target, const tmstring8& key);
    // A buffer of no form: the reason goes to failure and to one error line naming the file; false.
    template <class... A>
    bool RefuseForm(std::string_view format, const A&... args) {
        SetFailure(format, args...);
        LogFailure();
        return false;
    }
    // "(error loading file '<source_name>': <failure>)".
    void LogFailure() const;
    // A save given no record: its reason kept (tmsysfile::LastError EINVAL); false.
    static bool NoRecordToSave();
};

// The error line of a save (save: "SaveFile" or "SaveFileText") refused for a value that would not read
// back: "(tm2file::<save> failed. error writing file '<path>': property '<member>' of type '<type>' holds
// <reason>)"; the thread's last error (tmsysfile::LastError) becomes EINVAL with words of its own.
void TmLogUnwritable(std::string_view save, const tmfilename& path, const tmunwritable& unwritable);

// The warning of a binary or compressed save that narrowed a member's text to 8 bits: "(tm2file::SaveFile:
// file '<name>': property '<member>' of type '<type>' holds characters above U+00FF, saved as '?')", the
// file by its name alone (what it holds is told alike wherever its folder lies). Nothing for a save that
// narrowed none.
void TmLogNarrowed(const tmfilename& path, const tmunwritable& unwritable);

// True for an unknown member that both readers skip without a warning: names that older writers stored and
// no type registers any more, and types whose files are known to carry such members.
bool TmIsSilentlySkipped(uint64_t name_hash, const tmtype_desc& container);

// The words both readers warn with when one record gives a member again, saying what the reading of the
// later one does: a list, an array or a single value takes the later one; an embedded record is read into
// again without a reset; a fixed list of values takes the later values after the earlier ones.
std::string_view TmGivenAgainText(const tmmember_desc& member);
