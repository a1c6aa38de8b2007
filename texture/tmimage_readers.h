#pragma once
// The image file readers behind tmimage::Load: BMP (uncompressed 24- and 32-bit), PNG (libpng) and TIFF
// (libtiff, striped and tiled). Each has two forms: Load...Image reads the whole file once (files over
// kTmImageMaxBytes are refused) and hands its bytes to Read...Image, which parses bytes held in memory and
// names `name` in its messages. Both leave `image` empty on failure after one error line on channel
// "tmimage" (the library's own reports are logged there too, never printed).
//
// top_first set: the first stored row is the top of the picture; unset: the bottom. Readers keep no state
// between calls and may run on many threads at once; library messages are counted per read.

#include <cstdint>
#include <span>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "texture/tmimage.h"

// The whole file into bytes: false for a missing, empty, unreadable or over-large file (nothing logged;
// reason then says why in words that follow the file's name: the system's reason, "it is empty", or "it is
// 1.5 GiB, more than the 1 GiB an image file may hold", told by the file's size before it is read).
bool ReadImageFileBytes(const tmfilename& path, tmbytes& bytes, tmstring8& reason);

// The sides of an image from its file's bytes (the whole file or its start), without decoding a texel: a
// file that its format's reader reads has the sides that reader gives it. PNG: the first header chunk
// after the signature; BMP: the information header; TIFF: the first directory, through the library. False,
// without a line, when the bytes do not tell (too few of them, another format, a side outside
// 1..kTmImageMaxSide).
bool ReadPngImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);
bool ReadBmpImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);
bool ReadTiffImageSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);
// The same for the file at path, by its extension as tmimage::Load chooses the reader ("png", "tif",
// "bmp", in any case): from the file's first 4 KiB, or from the whole file when they do not tell. False,
// without a line, for another extension or a file whose sides cannot be told.
bool ReadImageFileSize(const tmfilename& path, uint32_t& width, uint32_t& height);

// BMP: "BM", a 40-byte (or longer) information header, 24 bits (RGB) or 32 bits (RGBA), uncompressed or
// with bit fields (the masks are not read); 8 bits per channel.
bool LoadBmpImage(const tmfilename& path, bool top_first, tmimage& image);
bool ReadBmpImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image);

// PNG: gray, gray+alpha, RGB, palette (as RGB) and RGBA; depths below 8 bits unpacked to 8, 16-bit samples
// little-endian, a transparency chunk as an alpha channel, interlaced images de-interlaced.
bool LoadPngImage(const tmfilename& path, bool top_first, tmimage& image);
bool ReadPngImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image);

// TIFF, first directory: untiled gray or RGB samples of 8, 16, 32 or 64 bits stored contiguously are taken
// as they are; 8-bit RGBA and every other untiled layout (palette, YCbCr, min-is-white, separate planes)
// and tiled images go through the library's RGBA reader and become 8 bits per channel.
bool LoadTiffImage(const tmfilename& path, bool top_first, tmimage& image);
bool ReadTiffImage(std::span<const uint8_t> bytes, const tmfilename& name, bool top_first, tmimage& image);
