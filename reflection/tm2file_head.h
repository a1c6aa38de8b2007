#pragma once
// The head of a property file: the members that its object record stores first, read without reading
// (or decompressing) the rest. A record whose leading members say what the file holds (a texture's type
// and size before its levels) is then known for the cost of a few hundred bytes instead of the whole file.
//
//   tmtexturevalue head;                                   // members not read keep their values
//   if (!TmLoadFileHead(path, TmObjectRef(head), 512)) ... // not a property file that can be read
//
// Forms (tm2file.h): binary, whose object record is read from the file's start; compressed without a key,
// whose stream is decoded only as far as the head (tmcompress::DecompressHead); text, and a compressed file
// holding a text form, read whole with tm2file::LoadFile. Of the binary object record, the value members
// stored whole within its first head_bytes bytes are read as the full reader reads them; record and list
// members, and whatever lies further, are not read. Nothing read is checked further than the reader checks
// it (a compressed head has no checksum of its own); a file that is not read logs nothing, but the text
// form's reader logs as it always does.
//
// Threads: no shared state; any thread.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "reflection/tmtype_desc.h"

// Reads the head as above into target. False when the file cannot be read or holds no object record.
bool TmLoadFileHead(const tmfilename& path, tmobject_ref target, uint64_t head_bytes);
// The same for the bytes of a property file in memory, the whole file or its start: false also when the
// bytes end before the head (the text form needs the whole file).
bool TmReadFileHead(std::span<const uint8_t> bytes, tmobject_ref target, uint64_t head_bytes);
