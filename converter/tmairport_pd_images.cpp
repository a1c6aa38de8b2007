#include "converter/tmairport_pd_images.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/tmsysfile.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmsysthread_parallel_for.h"
#include "foundation/tmsysthread_pool.h"
#include "storage/tmdigest.h"
#include "storage/tmsysfile_read_log.h"

namespace {

constexpr tmhashname kImagesChannel = "application";

// Takes a slot for its life (none without slots).
class slot_guard {
public:
    explicit slot_guard(tmencode_slots* slots) : slots_(slots) {
        if (slots_) slots_->Acquire();
    }
    ~slot_guard() {
        if (slots_) slots_->Release();
    }
    slot_guard(const slot_guard&) = delete;
    slot_guard& operator=(const slot_guard&) = delete;

private:
    tmencode_slots* slots_;
};

// The target of an image name: the airport folder, the name without its last extension, ".ttx".
tmfilename TextureTargetOf(const tmfilename& airport_folder, const tmfilename& name) {
    tmfilename target = airport_folder;
    target.AppendString16(name.GetFileStem().View());
    target.AppendString8(".ttx");
    return target;
}

// The previous record's entry for the texture file written (by name), or null.
const tmairport_pd_record_texture* PreviousTexture(const tmairport_pd_texture_sources& sources,
                                                   const tmstring8& file) {
    if (!sources.previous) return nullptr;
    for (const tmairport_pd_record_texture& texture : sources.previous->textures) {
        if (texture.file.Equals(file.View())) return &texture;
    }
    return nullptr;
}

// What a conversion of source finds of the file it writes (written: ConvertedTexturePath), judged by the
// content the previous record names (see the header); kStale without a record entry.
tmtexture_freshness JudgeTexture(const tmfilename& source, const tmfilename& written,
                                 const tmtexture_convert_settings& settings,
                                 tmairport_pd_texture_sources& sources, tmsysfile_read_check& check) {
    if (written.IsEmpty()) return tmtexture_freshness::kNothing;
    const tmairport_pd_record_texture* before = PreviousTexture(sources, written.GetFileName().ToUtf8());
    if (!before || !RecordReadsUnchanged(before->reads, sources.roots, check) ||
        !RecordOutputAsWritten(*sources.previous, written, sources.roots, check))
        return tmtexture_freshness::kStale;
    return TextureFileWrittenBy(source, written, settings) ? tmtexture_freshness::kCurrent
                                                           : tmtexture_freshness::kForeign;
}

// What the texture's conversion read, as the record stores it.
tmlist<tmairport_pd_record_read> StoredReads(const tmlist<tmsysfile_read>& reads,
                                             const tmairport_pd_record_roots& roots) {
    return RecordReads(reads.Span(), roots);
}

}  // namespace

void tmairport_pd_output_files::AddPath(const tmfilename& path) {
    AddName(path.GetFileName().ToUtf8());
}

void tmairport_pd_output_files::AddName(const tmstring8& name) {
    if (!name.IsEmpty() && !Has(name.View())) names.Add(name);
}

bool tmairport_pd_output_files::Has(std::string_view name) const {
    return std::any_of(names.begin(), names.end(), [&](const tmstring8& n) { return n.View() == name; });
}

void QueueImageConversion(tmlist<tmairport_pd_image_job>& queue, const tmfilename& source,
                          const tmfilename& target, const tmtexture_convert_settings& settings) {
    tmairport_pd_image_job& job = *queue.AddDefault();
    job.source = source;
    job.target = target;
    job.settings = settings;
}

bool ConvertQueuedImage(const tmairport_pd_image_context& context, const tmairport_pd_image_job& job,
                        const tmtexture_write_redirect* redirect) {
    const slot_guard slot(context.slots);
    // The image counts its own errors, so that its lines ("errors=<n>") read the same whichever images
    // other threads convert meanwhile; the airport's counters get the sums.
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    const bool converted = ConvertTexture(job.source, job.target, job.settings, errors, successes, redirect);
    context.errors->fetch_add(errors.load());
    context.successes->fetch_add(successes.load());
    return converted;
}

tmtexture_convert_settings TextureSettingsForPlatform(tmairport_pd_platform platform) {
    tmtexture_convert_settings settings;
    settings.compress = 1;
    settings.bottom_up = 0;
    settings.mipmaps = 1;
    settings.extra_halvings = 0;
    settings.make_square = 0;
    settings.white_alpha = 0;
    settings.drop_alpha = 0;
    settings.require_square_pow2 = 1;
    settings.compressed_file = 1;
    const bool desktop = platform == tmairport_pd_platform::kDesktop;
    settings.max_size = desktop ? 2048 : 1024;
    settings.keyword = tmstring8::InitFromCString(desktop ? "ttx_dxt" : "ttx_bu");
    return settings;
}

uint64 ConvertAirportImages(const tmfilename& input_folder, const tmfilename& airport_folder,
                            tmairport_pd_platform platform, tmsysfile_write_group& group,
                            tmairport_pd_export_result& result, tmairport_pd_output_files* files,
                            tmencode_slots* slots, tmairport_pd_texture_sources* sources) {
    tmairport_pd_texture_sources own_sources;
    tmairport_pd_texture_sources& textures = sources ? *sources : own_sources;
    textures.made.Clear();
    tmsysfile_read_check own_check;
    tmsysfile_read_check& check = textures.check ? *textures.check : own_check;
    tmlist<tmfilename> names;
    for (const std::u16string_view pattern : {u"*.tif", u"*.png", u"*.bmp"}) {
        for (tmfilename& name : tmsysfile::ListFiles(input_folder, pattern)) names.Add(std::move(name));
    }
    if (names.IsEmpty()) return 0;
    const tmtexture_convert_settings settings = TextureSettingsForPlatform(platform);
    // Each texture made or kept, by file name: sorted at the end.
    const auto made = [&](const tmfilename& texture, tmlist<tmairport_pd_record_read> reads) {
        const tmstring8 file = texture.GetFileName().ToUtf8();
        for (tmairport_pd_record_texture& entry : textures.made) {
            if (entry.file.Equals(file.View())) {
                entry.reads = std::move(reads);  // the later image's, as its content is the one staged
                return;
            }
        }
        textures.made.Add({file, std::move(reads)});
    };

    tmlist<tmairport_pd_image_job> queue;
    // The images taken so far and their targets, to find those that would make the same texture.
    tmlist<tmfilename> taken;
    tmlist<tmfilename> targets;
    for (const tmfilename& name : names) {
        tmfilename source;
        if (!tmsysfile::JoinSafe(input_folder, name.View(), source)) continue;
        const tmfilename target = TextureTargetOf(airport_folder, name);
        const auto same = std::find(targets.begin(), targets.end(), target);
        if (same != targets.end()) {
            tmsyslog::Warning(kImagesChannel,
                              "image '%s' is not converted: '%s' makes the same texture '%s'\n", source,
                              taken[static_cast<uint64>(same - targets.begin())], target);
            continue;
        }
        taken.Add(source);
        targets.Add(target);
        // The file the conversion writes: the target, or a normal or reflection map the naming rules make
        // of it, or none for a source the rules skip. It is judged here: the conversion writes into the group
        // and leaves the judging to this loop.
        const tmfilename written = ConvertedTexturePath(source, target, settings);
        switch (JudgeTexture(source, written, settings, textures, check)) {
            case tmtexture_freshness::kNothing:
                break;
            case tmtexture_freshness::kCurrent:
                if (files) files->AddPath(written);
                made(written, PreviousTexture(textures, written.GetFileName().ToUtf8())->reads);
                break;
            case tmtexture_freshness::kForeign:
                tmsyslog::Info(kImagesChannel,
                               "  texture '%s' is not one that platform '%s' writes: converted again\n",
                               written, AirportPdPlatformName(platform));
                QueueImageConversion(queue, source, target, settings);
                break;
            case tmtexture_freshness::kStale:
                QueueImageConversion(queue, source, target, settings);
                break;
        }
    }
    const auto sort_made = [&] {
        std::sort(textures.made.begin(), textures.made.end(),
                  [](const tmairport_pd_record_texture& a, const tmairport_pd_record_texture& b) {
                      return a.file.View() < b.file.View();
                  });
    };
    if (queue.IsEmpty()) {
        sort_made();
        return 0;
    }

    tmsyslog::Info(kImagesChannel, "\n  converting %s in parallel\n",
                   TmCounted(queue.Count(), "image file", "image files"));
    std::atomic<uint32> errors{0};
    std::atomic<uint32> successes{0};
    const tmairport_pd_image_context context{&errors, &successes, slots};
    std::vector<uint8_t> converted(queue.Count(), 0);  // one element per index, each written by one thread
    // The files each conversion wrote into the group (target and temporary file), per index; the group
    // takes one thread at a time.
    struct staged_texture {
        tmfilename target;
        tmfilename temporary;
    };
    std::vector<tmlist<staged_texture>> staged(queue.Count());
    // What each conversion read (its image, a companion, ...), for the record of what its texture is made
    // from.
    std::vector<tmlist<tmsysfile_read>> reads(queue.Count());
    std::mutex group_lock;
    tmsysthread_parallel_for::DoWorkAllThreads(queue.Count(), [&](uint64_t i) {
        const tmtexture_write_redirect redirect = [&, i](const tmfilename& path) {
            const std::lock_guard lock(group_lock);
            tmfilename temporary = group.Reserve(path);
            if (!temporary.IsEmpty()) staged[i].Add({path, temporary});
            return temporary;
        };
        const tmsysfile_read_log image_reads;
        converted[i] = ConvertQueuedImage(context, queue[i], &redirect) ? 1 : 0;
        reads[i] = image_reads.Take();
    });

    // In image order, so that of two images writing one texture the later one's stays, on any thread count.
    for (uint64 i = 0; i < queue.Count(); ++i) {
        const tmairport_pd_image_job& job = queue[i];
        bool written = converted[i] != 0;
        for (const staged_texture& texture : staged[i]) {
            if (group.Close(texture.temporary, converted[i] != 0)) {
                if (files) files->AddPath(texture.target);
                made(texture.target, StoredReads(reads[i], textures.roots));
            } else if (converted[i]) {
                tmsyslog::Error(kImagesChannel, "(texture '%s' of image '%s' cannot be written: %s)\n",
                                texture.target, job.source, tmsysfile::LastErrorText());
                written = false;
            }
        }
        if (!written) {
            tmstring16 text = tmstring16::InitConcat8And16("cannot convert image '", job.source.View());
            text.AppendString8("'");
            result.errors.Add(std::move(text));
        }
    }
    sort_made();
    return queue.Count();
}
