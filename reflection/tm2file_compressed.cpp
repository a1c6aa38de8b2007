// The compressed form: the entry points that tm2file::ParseBuffer and tm2file::SaveFile call for it. Until
// the stream codecs and the tmfile_compressed container are built, both fail with an error line, so that a
// compressed file or a compressed save is never mistaken for success.
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"

namespace {

constexpr tmhashname kChannel = "tmfile_properties_compressed";

}  // namespace

bool tm2file::SaveCompressed(const tmfilename& path, tmobject_ref /*source*/, int32_t mode, int32_t /*level*/,
                             const tmstring8& /*key*/) {
    tmsyslog::Error(kChannel, "(cannot save '%s': the compressed form (mode %d) is not available)\n", path,
                    mode);
    return false;
}

bool tm2file::ReadCompressed(const tmfilename& name, tmobject_ref /*target*/, const tmstring8& /*key*/) {
    tmsyslog::Error(kChannel, "(cannot load '%s': the compressed form is not available)\n", name);
    return false;
}
