#pragma once
// The plain triangle meshes of the scene model and the byte-level vertex description:
//
//   tmxglvertex_format  up to 8 attribute words (slot, type, components, byte offset) and the header
//                       derived from them; a patch's cached format and a mesh input's layout
//   tmxglmesh           float points and triangles: a geometry's collision mesh (stored in scene files)
//   tmmesh2d            double 2-D points and triangles: the result of the triangulation
//   tmmesh3d            double points and triangles of one placed patch
//
// Triangles are three uint32 point indices each. Bounds are derived data, never stored, reset by default.

#include <cstdint>
#include <span>

#include "foundation/tmlist.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmtype_desc.h"
#include "xgl/tmxglbounds.h"

// The layout of one vertex in bytes. An attribute word is
//   slot | type << 8 | components << 16 | byte offset << 24
// with type 5 = float32 (4 bytes a component), 0 = 8-bit (1 byte a component), 7 = one packed 4-byte value,
// any other type 16-bit (2 bytes a component). The header (vertex_size, attribute_mask, packed_table) is
// computed from the words; a vertex size of 0 means it has not been computed.
struct tmxglvertex_format {
    // Slot 0, float32, 3 components, byte offset 0: a position.
    static constexpr uint32 kDefaultWord = 0x30500;
    static constexpr uint64 kMaxWords = 8;

    uint32 vertex_size = 0;     // bytes per vertex; 0: not computed
    uint32 attribute_mask = 0;  // bit s set: attribute slot s is present
    uint64 packed_table = 0;    // byte s: 16 * components + byte offset of slot s
    uint64 count = 0;           // words in use, at most 8
    uint32 words[kMaxWords] = {kDefaultWord, kDefaultWord, kDefaultWord, kDefaultWord,
                               kDefaultWord, kDefaultWord, kDefaultWord, kDefaultWord};

    // Vertex size, mask and packed table back to "not computed"; the words stay.
    void ClearHeader() {
        vertex_size = 0;
        attribute_mask = 0;
        packed_table = 0;
    }

    // The fields of a word.
    static constexpr uint32 WordSlot(uint32 word) { return word & 0xFF; }
    static constexpr uint32 WordType(uint32 word) { return (word >> 8) & 0xFF; }
    static constexpr uint32 WordComponents(uint32 word) { return (word >> 16) & 0xFF; }
    static constexpr uint32 WordByteOffset(uint32 word) { return word >> 24; }
    static constexpr uint32 MakeWord(uint32 slot, uint32 type, uint32 components, uint32 byte_offset = 0) {
        return (slot & 0xFF) | (type & 0xFF) << 8 | (components & 0xFF) << 16 | (byte_offset & 0xFF) << 24;
    }
    static constexpr uint32 kTypeFloat32 = 5;
    // Bytes of an attribute: float32 4 a component, 8-bit 1 a component, types 1-4 and 6 (16-bit) 2 a
    // component, type 7 (packed) 4 in all, types above 7 none.
    static constexpr uint32 AttributeBytes(uint32 type, uint32 components) {
        if (type == kTypeFloat32) return 4 * components;
        if (type == 0) return components;
        if (type == 7) return 4;
        if (type > 7) return 0;
        return 2 * components;
    }

    // Recomputes the header from the first `count` words (at most 8): each word's byte offset becomes the
    // running offset, its bytes add to the vertex size, its slot bit joins the mask and 16 x components +
    // byte offset (the low byte of it) goes into byte `slot` of the packed table. A word naming a slot above
    // 7 adds its bytes but no mask bit or table byte (it has none).
    void Update();
    // The words in use, in order.
    std::span<const uint32> Words() const { return {words, count < kMaxWords ? count : kMaxWords}; }
};

// A triangle's three point indices (a list of them is what tmxglpatch::GetTriangles fills).
struct tmxface {
    uint32 face[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    friend constexpr bool operator==(const tmxface&, const tmxface&) = default;
};

// A geometry's collision mesh, in geometry coordinates. "tmxglmesh" in files: "point_list" and
// "face_indices_list".
struct tmxglmesh {
    tmlist<vector3_float32> point_list;
    tmlist<uint32> face_indices_list;  // three per triangle
    tmxglbounds bounds;

    // Every point transformed as a point by the matrix (row vectors, computed in double, stored as float);
    // bounds reset.
    void Transform(const matrix4_float64& matrix);

    static const tmtype_desc* GetTypeDesc();
};

// A 2-D triangle mesh (double points). Moving it leaves the source empty with reset bounds.
struct tmmesh2d {
    tmlist<vector2_float64> points;
    tmlist<uint32> indices;  // three per triangle
    tmxglbounds2d bounds;

    tmmesh2d() = default;
    tmmesh2d(const tmmesh2d&) = default;
    tmmesh2d& operator=(const tmmesh2d&) = default;
    // Takes the source's lists and bounds; the source is left empty with reset bounds.
    tmmesh2d(tmmesh2d&& source) noexcept;
    // Exchanges the lists with the source, copies its bounds and resets the source's bounds.
    tmmesh2d& operator=(tmmesh2d&& source) noexcept;
    ~tmmesh2d() = default;

    // The mesh becomes the cleaned form of the triangles over the points (DeduplicateMesh, tmmesh_dedup.h):
    // degenerate and repeated triangles dropped, equal points welded in order of first use; bounds reset.
    void InitFromTriangles(std::span<const vector2_float64> points, std::span<const uint32> triangle_indices);
};

struct tmxglpatch;

// A triangle mesh with double points, built from one placed patch.
struct tmmesh3d {
    tmlist<vector3_float64> points;
    tmlist<uint32> face_indices;  // three per triangle
    tmxglbounds bounds;

    // The mesh becomes the patch's positions placed by the matrix (in double) and its triangles (index list
    // or strips), cleaned as by DeduplicateMesh; bounds reset.
    void InitFromPatch(const tmxglpatch& patch, const matrix4_float64& matrix);
};
