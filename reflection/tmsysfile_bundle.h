#pragma once
// File bundles: every file of one folder packed into one property file (".tbf"), each as its name, a
// folder text and its bytes. On disk a bundle is a compressed property file (lzham, level 3, no key) whose
// inner image is the bundle record; loading it back is an ordinary tm2file::LoadFile into a bundle.
// Loaders that are handed a bundle look a file up by the name they would open and read its bytes with
// tm2file::LoadFromMemory instead of reading the disk.
//
//   tmsysfile_bundle bundle;
//   bundle.AddFolder(output_folder);                 // or AddFile per file
//   if (!bundle.Save(folder_of_bundles.ConcatLiteral("LSZH.tbf"))) return false;   // the failure is logged
//
// The stored names are data from a file: look-ups only compare them; whoever writes a bundle's files to
// disk joins them to a folder with tmsysfile::JoinSafe. Two different names can have one stored form
// (tmstring8::InitStoredName): whoever adds files compares their stored names first, as the bundle keeps
// both and look-ups find the first. A bundle belongs to one thread.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "reflection/tmtype_desc.h"

// One packed file. "tmsysfile_bundle_file".
struct tmsysfile_bundle_file {
    tmstring8 filename;  // the name it was added under; the only field look-ups compare
    tmstring8 folder;    // stored beside the name, never compared
    tmbytes data;        // the file's bytes

    static const tmtype_desc* GetTypeDesc();
};

// "tmsysfile_bundle": its files in the order they were added. Elements are never removed or reordered;
// two files of the same name may both be held, and look-ups find the first.
struct tmsysfile_bundle {
    tmlist<tmsysfile_bundle_file> files;

    // Frees every element and the list itself; the bundle is empty afterwards.
    void Destroy();
    // Appends a copy of the three values (the bytes in storage of exactly their length). A full list grows
    // to capacity * 3/2 + 4 elements, moving the elements: pointers from FindFile become invalid.
    void AddFile(const tmstring8& filename, const tmstring8& folder, const tmbytes& data);
    // Adds every file directly inside folder that has at least one byte, sorted by name, under its bare
    // name (extension kept) in its stored form (tmstring8::InitStoredName: a byte per character, the UTF-8
    // of a name with a character above U+00FF) with an empty folder text. Files that cannot be read are left
    // out. Returns the number of files added.
    uint64_t AddFolder(const tmfilename& folder);
    // The first element whose filename, each byte widened to the unit of the same value, equals path unit
    // for unit (case, separators and folders all count), or, for a path with a character above U+00FF, is
    // the path's UTF-8; null when none does. Valid until the next AddFile.
    const tmsysfile_bundle_file* FindFile(const tmfilename& path) const;
    bool HasFile(const tmfilename& path) const { return FindFile(path) != nullptr; }
    // Saves the bundle as a compressed property file (lzham, level 3, no key); false, with the property
    // file's line, when compression or writing fails.
    bool Save(const tmfilename& path) const;

    static const tmtype_desc* GetTypeDesc();
};
