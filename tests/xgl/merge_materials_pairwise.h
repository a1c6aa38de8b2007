#pragma once
// The material merge as plain one-by-one removal, the rule tmxglscene::MergeMaterials must reproduce:
// for k = 0, 1, ... every later material equal to material k (Equals, the later one first) is removed,
// patches naming it go to k and patches past it move down by one. Quadratic in the material count; the
// tests compare against it and the benchmark measures it.

#include "xgl/tmxglscene.h"

inline void MergeMaterialsPairwise(tmxglscene& scene) {
    for (uint64 k = 0; k + 1 < scene.material_list.Count(); ++k) {
        uint64 j = k + 1;
        while (j < scene.material_list.Count()) {
            if (!scene.material_list[j].Equals(scene.material_list[k])) {
                ++j;
                continue;
            }
            for (uint64 g = 0; g < scene.geometry_list.Count(); ++g) {
                for (tmxglpatch& patch : scene.geometry_list[g].patch_list) {
                    if (patch.material_id == static_cast<int32>(j))
                        patch.material_id = static_cast<int32>(k);
                    else if (patch.material_id > static_cast<int32>(j))
                        --patch.material_id;
                }
            }
            scene.material_list.RemoveAt(j);
        }
    }
}
