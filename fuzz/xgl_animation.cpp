// Animation files (".tma") from untrusted bytes through a bundle, in any property-file form. Invariants:
// nothing reads outside the input (ASan); a refused file leaves the output as it was; an accepted one
// holds only finite values and no upper-case letter in its sequences' geometry names, and its binary
// form is stable once it has been read back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tmsysfile_bundle.h"
#include "xgl/tmxgl_animation.h"

namespace {

const tmfilename& FuzzPath() {
    static const tmfilename path = tmfilename::InitFromString8("no_such_folder_for_fuzzing/model.tma");
    return path;
}

[[noreturn]] void Broken(const char* invariant) {
    std::fprintf(stderr, "xgl_animation: %s\n", invariant);
    __builtin_trap();
}

void CheckFrame(const tmxgl_animation_frame& f) {
    const double values[] = {f.time,          f.position.x,    f.position.y,    f.position.z,
                             f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z};
    for (const double v : values) {
        if (!std::isfinite(v)) Broken("a value that is not finite was accepted");
    }
}

void CheckName(const tmstring8& name) {
    for (const char c : name.View()) {
        if (c >= 'A' && c <= 'Z') Broken("an upper-case letter in a geometry name");
    }
}

tmbytes Binary(tmxgl_animation& animation) {
    tmbytes bytes;
    tm2file::WriteBinary(bytes, TmObjectRef(animation));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tmsyslog::SetFilePath("/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmbytes bytes;
    bytes.AppendBytes(data, size);
    tmsysfile_bundle bundle;
    bundle.AddFile(tmstring8::InitFromCString("model.tma"), tmstring8(), bytes);
    tmxgl_animation animation;
    animation.duration = 123.0;
    if (!LoadAnimation(animation, FuzzPath(), &bundle)) {
        if (animation.duration != 123.0 || !animation.bone_list.IsEmpty() ||
            !animation.sequence_list.IsEmpty())
            Broken("a refused file changed the output");
        return 0;
    }
    if (!std::isfinite(animation.duration)) Broken("a duration that is not finite was accepted");
    for (const tmxgl_animation_bone& bone : animation.bone_list) {
        CheckFrame(bone.base_position);
        for (const tmxgl_animation_frame& frame : bone.frame_data_list) CheckFrame(frame);
    }
    for (const tmxgl_animation_sequence& sequence : animation.sequence_list) {
        CheckName(sequence.geometry_name);
        for (const tmstring8& name : sequence.geometry_name_list) CheckName(name);
        for (const tmxgl_animation_frame& frame : sequence.frame_data_list) CheckFrame(frame);
    }
    // The binary form ends a string at its first zero byte (while its length still counts the rest), so
    // the form is compared once it has been read back.
    tmxgl_animation again = animation;
    tmbytes saved;
    for (int round = 0; round < 2; ++round) {
        saved = Binary(again);
        tmsysfile_bundle saved_bundle;
        saved_bundle.AddFile(tmstring8::InitFromCString("model.tma"), tmstring8(), saved);
        if (!LoadAnimation(again, FuzzPath(), &saved_bundle))
            Broken("an accepted animation saved does not load");
    }
    const tmbytes again_bytes = Binary(again);
    if (again_bytes.Size() != saved.Size() || std::memcmp(again_bytes.data, saved.data, saved.Size()) != 0)
        Broken("an accepted animation loads back different");
    return 0;
}
