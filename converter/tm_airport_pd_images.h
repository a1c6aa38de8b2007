#pragma once
// The images of an airport: the ".tif", ".png" and ".bmp" files beside its placement file become the
// platform's texture files in the airport folder (ConvertTexture, texture/tmtexture_convert.h), on a
// parallel loop with one image per index. An image whose texture is up to date is skipped, so a repeated
// run converts only what changed (TextureFreshness, texture/tmtexture_convert.h): the file the conversion
// writes (the texture, or the normal or reflection map the naming rules derive) is newer than its image
// and is the texture the job's platform writes from it, in type, size and levels, as the head of the
// ".ttx" and the image's header tell. Sources the naming rules skip (alpha companions, previews) are not
// queued. A texture of another platform is converted again (a derived map is removed first, since the
// conversion keeps such a map when it is newer than its image), with the line
// "  texture '<path>' is not one that platform '<platform>' writes: converted again".
//
//   ConvertAirportImages(input_folder, airport_folder, platform, result, &files, &EncodeSlots());
//
// Images whose names differ only in their extension would make one texture: the first in the order tif,
// png, bmp (each sorted by name) is converted, and a warning names each of the others.
//
// Threads: every airport of a batch runs its own loop of up to one thread per hardware thread, so a batch
// could hold (hardware threads)^2 images in memory at once. Each conversion therefore takes one of the
// process-wide encode slots (as many as hardware threads) for its duration. Failures are appended to the
// airport's result after the loop, in image order, so the result does not depend on the threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "converter/tm_airport_pd_export.h"
#include "foundation/tmfilename.h"
#include "foundation/tmlist.h"
#include "foundation/tmstring.h"
#include "texture/tmtexture_convert.h"

// A counted limit on work running at once. Any thread.
class tmencode_slots {
public:
    // count 0 counts as 1.
    explicit tmencode_slots(uint32_t count);
    tmencode_slots(const tmencode_slots&) = delete;
    tmencode_slots& operator=(const tmencode_slots&) = delete;

    // Waits until a slot is free and takes it.
    void Acquire();
    // Gives a slot back.
    void Release();
    uint32_t Count() const { return count_; }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    const uint32_t count_;
    uint32_t free_;
};

// The process's encode slots: one per hardware thread.
tmencode_slots& EncodeSlots();

// The names of the files an export wrote, or found up to date, in its airport folder. The bundle packs
// only these.
struct tmairport_pd_output_files {
    tmlist<tmstring8> names;

    // Adds the file name of path (as UTF-8) unless it is listed.
    void AddPath(const tmfilename& path);
    void AddName(const tmstring8& name);
    bool Has(std::string_view name) const;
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

// The loop body of one job: ConvertTexture inside one slot, with counters of its own (the numbers its
// lines show are the image's), added to the airport's afterwards. Its result.
bool ConvertQueuedImage(const tmairport_pd_image_context& context, const tmairport_pd_image_job& job);

// The conversion settings of a platform: desktop BC levels ("ttx_dxt") up to 2048 texels a side, mobile and
// ios basis ("ttx_bu") up to 1024; both with mips, square powers of two required, lzham files.
tmtexture_convert_settings TextureSettingsForPlatform(tmairport_pd_platform platform);

// Converts the input folder's images into the airport folder: lists "*.tif", "*.png", "*.bmp" (names
// sorted within each), queues each image whose texture is not up to date ("\n  converting %u image files
// in parallel\n" on "application" when any is queued) and converts the queue on a parallel loop. Each failure
// appends "cannot convert image '<source>'" to the result's errors. The textures written, and those of
// images found up to date, go to files (optional). Returns the number of queued images.
uint64 ConvertAirportImages(const tmfilename& input_folder, const tmfilename& airport_folder,
                            tmairport_pd_platform platform, tmairport_pd_export_result& result,
                            tmairport_pd_output_files* files, tmencode_slots* slots);
