#pragma once
// The images of an airport: the ".tif", ".png" and ".bmp" files beside its placement file become the
// platform's texture files of the airport folder (ConvertTexture, texture/tmtexture_convert.h), on a
// parallel loop with one image per index. They are written into the airport's write group, under temporary
// names beside their targets, and move into place with the airport's other files when it commits. A
// texture is judged by content, never by file times: it is kept as it is only when the airport's previous
// conversion record (tmairport_pd_record.h) says what it was made from, all of that reads the same now
// (its image, an alpha companion, whatever else its conversion read or looked for), the texture itself is
// as the record says it was written, and it is the texture the job's platform writes from the image, in
// type, size and levels, as the head of the ".ttx" and the image's header tell (TextureFileWrittenBy). A
// texture of another platform is converted again, with the line "  texture '<path>' is not one that
// platform '<platform>' writes: converted again". Sources the naming rules skip (alpha companions,
// previews) are not queued.
//
//   tmairport_pd_texture_sources sources{&previous_record, roots, &check};
//   ConvertAirportImages(input_folder, airport_folder, platform, group, result, &files, &EncodeSlots(),
//                        &sources);   // sources.made: what each texture is made from, for the new record
//
// Images whose names differ only in their extension would make one texture: the first in the order tif,
// png, bmp (each sorted by name) is converted, and a warning names each of the others. Of two images whose
// conversions write one file (x_bump.png and x_normal.png), the later one's content is staged.
//
// Threads: every airport of a batch runs its own loop on its worker's core and the worker's spare ones
// (tmsysthread_parallel_for, GetSpareCores): on the worker alone while the batch has a worker on every
// core, on more threads where cores are spare. Each conversion takes one of the process-wide encode slots
// (as many as hardware threads) for its duration, so that loops that run at once outside such sharing (each
// of up to one thread per hardware thread) hold no more images in memory than that. Failures are appended
// to the airport's result after the loop, in image order, so the result does not depend on the threads.

#include <atomic>
#include <cstdint>

#include "converter/tmairport_pd_export.h"
#include "converter/tmairport_pd_record.h"
#include "converter/tmencode_slots.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "foundation/tmsysfile.h"
#include "storage/tmsysfile_read_log.h"
#include "texture/tmtexture_convert.h"

// The names of the files an export wrote, or found up to date, in its airport folder. The bundle packs
// only these.
struct tmairport_pd_output_files {
    tmlist<tmstring8> names;

    // Adds the file name of path (as UTF-8) unless it is listed.
    void AddPath(const tmfilename& path);
    void AddName(const tmstring8& name);
    bool Has(std::string_view name) const;
};

// What the airport's textures were made from: as the previous conversion record holds it, to judge them,
// and as this conversion finds it, for the next record.
struct tmairport_pd_texture_sources {
    // Null: no record to judge by (none, one of another program, or every airport converted): every texture
    // is converted.
    const tmairport_pd_record* previous = nullptr;
    // What the record's paths are relative to: the placement file's folder now (a texture is kept only when
    // the files it would be made from now are those it was made from), the resources, the airport folder.
    tmairport_pd_record_roots roots;
    tmsysfile_read_check* check = nullptr;  // null: one of the call's own
    // Filled by ConvertAirportImages: each texture written or kept, with what its conversion read, in the
    // order of the textures' names.
    tmlist<tmairport_pd_record_texture> made;
};

// One queued conversion.
struct tmairport_pd_image_job {
    tmfilename source;  // input folder + image file name
    tmfilename target;  // airport folder + image name without its last extension + ".ttx"
    tmtexture_convert_settings settings;
};

// Appends a job holding copies of the three values.
void QueueImageConversion(tmlist<tmairport_pd_image_job>& queue, const tmfilename& source,
                          const tmfilename& target, const tmtexture_convert_settings& settings);

// What the loop's bodies share: the airport's two counters and the slots (null: no limit).
struct tmairport_pd_image_context {
    std::atomic<uint32>* errors = nullptr;
    std::atomic<uint32>* successes = nullptr;
    tmencode_slots* slots = nullptr;
};

// The loop body of one job: ConvertTexture inside one slot (its files written where the redirect says, when
// given), with counters of its own (the numbers its lines show are the image's), added to the airport's
// afterwards. Its result.
bool ConvertQueuedImage(const tmairport_pd_image_context& context, const tmairport_pd_image_job& job,
                        const tmtexture_write_redirect* redirect = nullptr);

// The conversion settings of a platform: desktop BC levels ("ttx_dxt") up to 2048 texels a side, mobile and
// ios basis ("ttx_bu") up to 1024; both with mips, square powers of two required, lzham files.
tmtexture_convert_settings TextureSettingsForPlatform(tmairport_pd_platform platform);

// Converts the input folder's images into textures of the airport folder, staged in group (nothing moves
// into place before the group's Commit): lists "*.tif", "*.png", "*.bmp" (names sorted within each), queues
// each image whose texture is not up to date by sources (above; without sources every texture is)
// ("\n  converting <n> image files in parallel\n" on "application" when any is queued, "1 image file") and
// converts the queue on a parallel loop. Each failure, a texture the group does not take included ("(texture
// '<path>' of image '<source>' cannot be written: <reason>)"), appends "cannot convert image '<source>'" to
// the result's errors. The textures written, and those found up to date, go to files (optional). Returns the
// number of queued images.
uint64 ConvertAirportImages(const tmfilename& input_folder, const tmfilename& airport_folder,
                            tmairport_pd_platform platform, tmsysfile_write_group& group,
                            tmairport_pd_export_result& result, tmairport_pd_output_files* files,
                            tmencode_slots* slots, tmairport_pd_texture_sources* sources = nullptr);
