#pragma once
// Animations (".tma", text twin ".tma.txt"): key-frame tracks for bones and for named geometries of a
// model, stored as a property file (reflection/tm2file.h) of root type "tmxgl_animation". The converter
// does not play them: it reads the animation that comes with a custom model, folds the geometry names of
// its sequences to lower case (scene geometry names are compared in lower case) and writes it again.
//
//   tmxgl_animation animation;
//   if (LoadAnimation(animation, input_path, nullptr))                      // bundle, else disk
//       SaveAnimation(animation, output_path, debug_write ? text_path : tmfilename());
//
// Threads: each call works on its own animation and files.

#include <cstdint>

#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmvector.h"
#include "reflection/tmprimitives.h"
#include "reflection/tmsysfile_bundle.h"
#include "reflection/tmtype_desc.h"

// One key frame. "tmxgl_animation_frame": "time", "position", "orientation" (w first; (1, 0, 0, 0) by
// default).
struct tmxgl_animation_frame {
    float64 time = 0.0;
    vector3_float64 position;
    quaternion_float64 orientation;

    static const tmtype_desc* GetTypeDesc();
};

// A bone track. "tmxgl_animation_bone": "id", "base_position" (the rest pose), "frame_data_list".
struct tmxgl_animation_bone {
    uint32 id = 0;
    tmxgl_animation_frame base_position;
    tmlist<tmxgl_animation_frame> frame_data_list;

    static const tmtype_desc* GetTypeDesc();
};

// A geometry track. "tmxgl_animation_sequence": "geometry_name_list", "geometry_name", "frame_data_list".
struct tmxgl_animation_sequence {
    tmlist<tmstring8> geometry_name_list;
    tmstring8 geometry_name;
    tmlist<tmxgl_animation_frame> frame_data_list;

    static const tmtype_desc* GetTypeDesc();
};

// Root of a ".tma" file: "duration" (seconds), "bone_list", "sequence_list".
struct tmxgl_animation {
    float64 duration = 0.0;
    tmlist<tmxgl_animation_bone> bone_list;
    tmlist<tmxgl_animation_sequence> sequence_list;

    static const tmtype_desc* GetTypeDesc();
};

// Reads the animation: from the bundle's file named like the path's file name when a bundle is given and
// holds one that parses, else from the path on disk (the reader logs a failure). Every sequence's geometry
// names are folded to lower case (A-Z only). An animation holding a value that is not finite is refused
// with "(bad animation data in '%s':  bone %u holds a value that is not finite)" (or the sequence, or the
// duration) on "tmxgl". The output is replaced only on success; false leaves it as it was.
bool LoadAnimation(tmxgl_animation& animation, const tmfilename& path, const tmsysfile_bundle* bundle);
// Writes the compressed binary form (lzham, level 3) to binary_path and the text form to text_path; an
// empty path is not written. True when every requested write succeeded (also when none was requested).
bool SaveAnimation(const tmxgl_animation& animation, const tmfilename& binary_path,
                   const tmfilename& text_path);
