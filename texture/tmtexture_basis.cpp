#include "texture/tmtexture_basis.h"

bool LoadBasisFile(const tmfilename& /*path*/, tmtexturevalue& /*texture*/) {
    return false;
}

bool TranscodeBasisData(const tmstring8& /*name*/, const tmbytes& /*source*/, tmbytes& /*output*/,
                        uint32& /*width*/, uint32& /*height*/, uint32& /*type*/) {
    return false;
}
