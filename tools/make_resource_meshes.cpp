// Writes the premodelled resource meshes the generators place (rooftop objects, the taxiway sign support,
// the runway designator and marking decals) below a resource folder, each file in text form:
//
//   make_resource_meshes <resource folder>
//
// writes <resource folder>/tarmacker_objects/roof_objects/roof_objects.tgi and the other files of
// kTmResourceMeshFiles, creating their folders. The build runs it into the build folder, where bin/tarmacker
// finds it beside bin/. The output depends on nothing but this program: the same bytes on every run.

#include <cstdio>

#include "foundation/tmfilename.h"
#include "generation/tmairport_pd_resources.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resource_meshes <resource folder>\n");
        return 2;
    }
    tmfilename folder = tmfilename::InitFromString8(argv[1]);
    if (!folder.IsEmpty() && !folder.EndsWithName("/")) folder.AppendString8("/");
    if (SaveResourceMeshes(folder)) return 0;
    std::fprintf(stderr, "make_resource_meshes: the resource meshes could not be written below '%s'\n",
                 argv[1]);
    return 1;
}
