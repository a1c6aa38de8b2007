#include "xgl/tmxglscene.h"

#include <type_traits>
#include <utility>

#include "reflection/tmrecord_desc.h"

// Members in file order (the order the writers emit them in); where it differs from the declaration
// order, the file order rules.

TM_RECORD_BEGIN(tmxglscene)
    TM_MEMBER(material_list)
    TM_MEMBER(geometry_list)
    TM_MEMBER(reference_geometry_list)
    TM_MEMBER(virtual_geometry_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry)
    TM_MEMBER(id)
    TM_MEMBER(name)
    TM_MEMBER(tag)
    TM_MEMBER(matrix)
    TM_MEMBER(mesh_collision)
    TM_MEMBER(patch_list)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry_reference)
    TM_MEMBER(name)
    TM_MEMBER(matrix)
    TM_MEMBER(ref_id)
    TM_MEMBER(ref_name)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglgeometry_virtual)
    TM_MEMBER(name)
    TM_MEMBER(tag)
    TM_MEMBER(matrix)
TM_RECORD_END()

TM_RECORD_BEGIN(tmxglpatch)
    TM_MEMBER(num_faces)
    TM_MEMBER(material_id)
    TM_MEMBER(vf_size)
    TM_MEMBER(vertex_attrib_size)
    TM_MEMBER(vertex_attrib_offset)
    TM_MEMBER(vertices)
    TM_MEMBER(index_list)
    TM_MEMBER(strip_index_list)
TM_RECORD_END()

void tmxglscene::Swap(tmxglscene& other) noexcept {
    std::swap(geometry_list, other.geometry_list);
    std::swap(material_list, other.material_list);
    std::swap(reference_geometry_list, other.reference_geometry_list);
    std::swap(virtual_geometry_list, other.virtual_geometry_list);
}

namespace {

// The material at material_id of a scene (const or not); null for an id outside material_list.
template <class Scene>
auto* MaterialAt(Scene& scene, int32 material_id) {
    using material = std::remove_reference_t<decltype(scene.material_list[0])>;
    if (material_id < 0 || static_cast<uint64>(material_id) >= scene.material_list.Count()) {
        return static_cast<material*>(nullptr);
    }
    return &scene.material_list[static_cast<uint64>(material_id)];
}

}  // namespace

tmxglmaterial* tmxglscene::GetMaterial(int32 material_id) {
    return MaterialAt(*this, material_id);
}

const tmxglmaterial* tmxglscene::GetMaterial(int32 material_id) const {
    return MaterialAt(*this, material_id);
}
