// What the program reads of the system's mount table: the layers of an overlay, whose stat data are those of
// the layer that holds each file, as the table names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/tmsysfile_storage_platform.h"

namespace {

// Lines as the kernel writes them (proc(5)): names with blanks, tabs, line ends and '\' as "\ooo"; an
// overlay's lower layers top first, ':' between them ("\:" or "\072" in a name), "::" before data-only
// layers; newer kernels name layers added one by one ("lowerdir+", "datadir+").
constexpr std::string_view kMountTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "61 22 0:52 / /srv/live rw,relatime shared:30 - overlay overlay "
    "rw,lowerdir=/run/live/rootfs/filesystem.squashfs:/run/live/medium\\040two,upperdir=/run/upper,"
    "workdir=/run/work\n"
    "62 22 0:53 / /srv/escaped rw - overlay overlay rw,lowerdir=/a\\:b:/c\\072d::/data,upperdir=/u\\054v,"
    "workdir=/w\n"
    "63 22 0:54 / /srv/added rw - overlay overlay rw,lowerdir+=/l1,lowerdir+=/l2,datadir+=/d,upperdir=/u\n"
    "64 22 0:55 / /srv/readonly ro - overlay overlay ro,lowerdir=/only\n"
    "161 22 0:56 / /srv/other rw - squashfs /dev/loop0 ro\n";

TEST(MountTable, OverlayLayersAreReadAsTheTableNamesThem) {
    struct Case {
        uint64_t mount;
        bool found;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {61, true, {"/run/live/rootfs/filesystem.squashfs", "/run/live/medium two", "/run/upper"}},
        {62, true, {"/a:b", "/c:d", "/data", "/u,v"}},
        {63, true, {"/l1", "/l2", "/d", "/u"}},
        {64, true, {"/only"}},
        {22, true, {}},   // no overlay
        {161, true, {}},  // its id starts with another's ("16"): only its own line counts
        {16, false, {}},  // not in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount);
        tmlist<tmstring8> layers;
        EXPECT_EQ(tmsysfile_platform::OverlayLayersIn(kMountTable, c.mount, layers), c.found);
        std::vector<std::string> got;
        for (const tmstring8& layer : layers) got.emplace_back(layer.View());
        EXPECT_EQ(got, c.layers);
    }
}

}  // namespace
