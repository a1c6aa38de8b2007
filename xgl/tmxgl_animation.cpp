/*
 * Registers the four animation records with reflection and loads and saves them through tm2file.
 * LoadAnimation reads into a local animation, refuses it if any number is not finite, lower-cases
 * the sequences' geometry names, and only then moves it into the caller's object, so every failure
 * leaves that object untouched. SaveAnimation attempts each requested form and reports whether all
 * of them succeeded.
 */
#include "xgl/tmxgl_animation.h"

#include <cmath>
#include <utility>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(tmxgl_animation_frame)
    TM_MEMBER(time)
    TM_MEMBER(position)
    TM_MEMBER(orientation)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxgl_animation_bone)
    TM_MEMBER(id)
    TM_MEMBER(base_position)
    TM_MEMBER(frame_data_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxgl_animation_sequence)
    TM_MEMBER(geometry_name_list)
    TM_MEMBER(geometry_name)
    TM_MEMBER(frame_data_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxgl_animation)
    TM_MEMBER(duration)
    TM_MEMBER(bone_list)
    TM_MEMBER(sequence_list)
TM_RECORD_END()

namespace {

// The bundle's copy of the file when it holds one that parses, else the disk file. A failed parse can leave
// part of a record behind, so each attempt reads into a fresh animation.
bool ReadAnimation(const tmfilename& path, const tmsysfile_bundle* bundle, tmxgl_animation& out) {
    if (bundle) {
        const tmfilename file_name = path.GetFileName();
        if (const tmsysfile_bundle_file* file = bundle->FindFile(file_name)) {
            tmxgl_animation from_bundle;
            tm2file context;
            // On a failed parse, the partial from_bundle is dropped and control falls through to
            // the disk file.
            if (context.LoadFromMemory(file->data.Span(), file_name.ToString16(), TmObjectRef(from_bundle))) {
                out = std::move(from_bundle);
                return true;
            }
        }
    }
    tm2file context;
    // Reading straight into out is fine because LoadAnimation passes a fresh local.
    return context.LoadFile(path, TmObjectRef(out));
}

bool IsFinite(const tmxgl_animation_frame& frame) {
    // Time and all four quaternion parts are checked along with the position.
    const double values[] = {frame.time,          frame.position.x,    frame.position.y,
                             frame.position.z,    frame.orientation.w, frame.orientation.x,
                             frame.orientation.y, frame.orientation.z};
    for (const double value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// Written files never hold NaN or infinity: an animation holding one is refused with the track that does.
bool AcceptLoadedAnimation(const tmxgl_animation& animation, const tmfilename& path) {
    constexpr tmhashname kChannel = "tmxgl";
    constexpr tmhashname kFormat = "(bad animation data in '%s':  %s %u holds a value that is not finite)\n";
    // The duration is checked first, so its message wins over bad tracks.
    if (!std::isfinite(animation.duration)) {
        tmsyslog::Error(kChannel, "(bad animation data in '%s':  the duration is not finite)\n", path);
        return false;
    }
    for (uint64 b = 0; b < animation.bone_list.Count(); ++b) {
        const tmxgl_animation_bone& bone = animation.bone_list[b];
        bool finite = IsFinite(bone.base_position);
        // Once a frame fails, && skips the remaining checks; the message names the bone index, not
        // the frame.
        for (const tmxgl_animation_frame& frame : bone.frame_data_list) finite = finite && IsFinite(frame);
        if (!finite) {
            tmsyslog::Error(kChannel, kFormat, path, "bone", b);
            return false;
        }
    }
    for (uint64 s = 0; s < animation.sequence_list.Count(); ++s) {
        // Sequences have no base position, so only their frames are checked.
        for (const tmxgl_animation_frame& frame : animation.sequence_list[s].frame_data_list) {
            if (!IsFinite(frame)) {
                tmsyslog::Error(kChannel, kFormat, path, "sequence", s);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool LoadAnimation(tmxgl_animation& animation, const tmfilename& path, const tmsysfile_bundle* bundle) {
    tmxgl_animation loaded;
    if (!ReadAnimation(path, bundle, loaded) || !AcceptLoadedAnimation(loaded, path)) return false;
    for (tmxgl_animation_sequence& sequence : loaded.sequence_list) {
        // Folding happens only after the check passes, so a refused file changes nothing.
        sequence.geometry_name.ToLowerAscii();
        for (tmstring8& name : sequence.geometry_name_list) name.ToLowerAscii();
    }
    animation = std::move(loaded);
    return true;
}

bool SaveAnimation(const tmxgl_animation& animation, const tmfilename& binary_path,
                   const tmfilename& text_path) {
    // The writers only read through the reference.
    const tmobject_ref source = TmObjectRef(const_cast<tmxgl_animation&>(animation));
    bool written = true;
    tm2file context;
    // Each write is attempted even after a failure; && written keeps a failure. With both paths
    // empty, the result is true.
    if (!binary_path.IsEmpty()) written = context.SaveFile(binary_path, source, 1, 3) && written;
    if (!text_path.IsEmpty()) written = context.SaveFileText(text_path, source) && written;
    return written;
}
