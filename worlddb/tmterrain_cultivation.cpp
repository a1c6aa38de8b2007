/*
 * Registers each cultivation record with the reflection layer, member by member in file order, so
 * the property-file reader and writer can map stored members onto these structs. The point light
 * takes its members from TmRegisterLightMembers rather than from a member list. Each Add method
 * appends a default record to one list and overwrites only the members it is given, so the rest
 * keep the header defaults. The Append methods copy whole records, SetLightcGroups replaces the
 * cone-light groups, and HasContent tells whether anything besides the coordinate system and
 * texture folder is filled.
 */
#include "worlddb/tmterrain_cultivation.h"

#include "reflection/tmrecord_desc.h"

TM_RECORD_BEGIN(plant)
    TM_MEMBER(position)
    TM_MEMBER(altitude)
    TM_MEMBER(height_range)
    TM_MEMBER(group)
    TM_MEMBER(species)
TM_RECORD_END()

TM_RECORD_BEGIN(plant_collection)
    TM_MEMBER(world_grid_position)
    TM_MEMBER(world_grid_size)
    TM_MEMBER(plant_group)
    TM_MEMBER(plant_species)
    TM_MEMBER(num_plants)
    TM_MEMBER(first_index)
TM_RECORD_END()

// Qualified: inside the record the name plant_collections is its member.
TM_RECORD_BEGIN_NAMED(::plant_collections, "plant_collections")
    TM_MEMBER(num_plants)
    TM_MEMBER(plants_raw_data)
    TM_MEMBER(plant_collections)
TM_RECORD_END()

TM_RECORD_BEGIN(light)
    TmRegisterLightMembers(tm_builder);
TM_RECORD_END()

TM_RECORD_BEGIN(lightc)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(color)
    TM_MEMBER(intensity)
    TM_MEMBER(radius)
    TM_MEMBER(cone_data)
TM_RECORD_END()

TM_RECORD_BEGIN(lightc_group)
    TM_MEMBER(name)
    TM_MEMBER(lights)
TM_RECORD_END()

TM_RECORD_BEGIN(airport_light)
    TM_MEMBER(type_name)
    TM_MEMBER(configuration)
    TM_MEMBER(position)
    TM_MEMBER(orientation)
    TM_MEMBER(group_index)
TM_RECORD_END()

TM_RECORD_BEGIN(generic_object)
    TM_MEMBER(type)
    TM_MEMBER(tags)
    TM_MEMBER(position)
    TM_MEMBER(size_dir)
    TM_MEMBER(i_val)
    TM_MEMBER(u_val)
    TM_MEMBER(f_val)
TM_RECORD_END()

TM_RECORD_BEGIN(power_line)
    TM_MEMBER(position)
    TM_MEMBER(height)
    TM_MEMBER(direction)
    TM_MEMBER(clamps)
    TM_MEMBER(cables)
    TM_MEMBER(voltage)
TM_RECORD_END()

TM_RECORD_BEGIN(building_shaped)
    TM_MEMBER(position)
    TM_MEMBER(size_dir)
    TM_MEMBER(usage)
    TM_MEMBER(form)
    TM_MEMBER(roof)
    TM_MEMBER(shape)
    TM_MEMBER(i_val)
    TM_MEMBER(f_val)
TM_RECORD_END()

TM_RECORD_BEGIN(building_complex)
    TM_MEMBER(position)
    TM_MEMBER(size_dir)
    TM_MEMBER(usage)
    TM_MEMBER(form)
    TM_MEMBER(roof)
    TM_MEMBER(point)
    TM_MEMBER(ival)
TM_RECORD_END()

TM_RECORD_BEGIN(building)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(length)
    TM_MEMBER(width)
    TM_MEMBER(floors)
    TM_MEMBER(roof)
    TM_MEMBER(usage)
TM_RECORD_END()

TM_RECORD_BEGIN(xref)
    TM_MEMBER(name)
    TM_MEMBER(position)
    TM_MEMBER(direction)
    TM_MEMBER(scale_factor)
TM_RECORD_END()

TM_RECORD_BEGIN(cultivation)
    TM_MEMBER(coordinate_system)
    TM_MEMBER(buildings_texture_folder)
    TM_MEMBER(plant_list)
    TM_MEMBER(plant_collection_list)
    TM_MEMBER(building_shaped_list)
    TM_MEMBER(building_complex_list)
    TM_MEMBER(light_list)
    TM_MEMBER(lightc_group_list)
    TM_MEMBER(airport_light_list)
    TM_MEMBER(generic_object_list)
    TM_MEMBER(power_lines)
    TM_MEMBER(xref_list)
TM_RECORD_END()

void cultivation::AddPlant(const vector2_float64& position, float32 altitude,
                           const vector2_float32& height_range, const tmstring8& group,
                           const tmstring8& species) {
    // AddDefault appends a default plant and returns its address, so the members are written into
    // the list element itself.
    plant& added = *plant_list.AddDefault();
    added.position = position;
    added.altitude = altitude;
    added.height_range = height_range;
    // group is a stringt8c<13> and species a stringt8c<9>, so a 15-byte group keeps only its first
    // 12 bytes.
    added.group.Assign(group.View());
    added.species.Assign(species.View());
}

void cultivation::AddLight(const vector3_float64& position, const vector3_float32& color, float32 intensity,
                           uint32 group_index, const vector4_float32& flashing) {
    // The directions and falloffs are not parameters, so they keep the defaults of the point-light
    // base record.
    light& added = *light_list.AddDefault();
    added.position = position;
    added.color = color;
    added.intensity = intensity;
    added.group_index = group_index;
    added.flashing = flashing;
}

void cultivation::AddAirportLight(const tmstring8& type_name, const tmstring8& configuration,
                                  const vector3_float64& position, float32 orientation, uint32 group_index) {
    airport_light& added = *airport_light_list.AddDefault();
    // These are whole tmstring8 copies, so unlike AddPlant's fixed fields nothing is cut.
    added.type_name = type_name;
    added.configuration = configuration;
    added.position = position;
    added.orientation = orientation;
    added.group_index = group_index;
}

void cultivation::AddXref(const vector3_float64& position, float32 direction, float32 scale_factor,
                          const tmstring8& name) {
    xref& added = *xref_list.AddDefault();
    added.position = position;
    added.direction = direction;
    added.scale_factor = scale_factor;
    added.name = name;
}

void cultivation::AppendPlant(const plant& source) {
    // Add stores a copy, and source is not kept.
    plant_list.Add(source);
}

void cultivation::AppendLight(const light& source) {
    light_list.Add(source);
}

void cultivation::SetLightcGroups(const tmlist<lightc_group>& groups) {
    // A different count replaces the list by copy assignment; for example, 3 old groups and 5 new
    // ones give a fresh list of five copies.
    if (groups.Count() != lightc_group_list.Count()) {
        lightc_group_list = groups;
        return;
    }
    // Equal counts assign element by element, so the existing groups take the new names and
    // lights; with zero groups on both sides nothing changes.
    for (uint64_t i = 0; i < groups.Count(); ++i) lightc_group_list[i] = groups[i];
}

bool cultivation::HasContent() const {
    // The plant collections count only through their total num_plants; cells alone, or raw data
    // with a zero total, leave this false.
    return !plant_list.IsEmpty() || !light_list.IsEmpty() || !lightc_group_list.IsEmpty() ||
           !airport_light_list.IsEmpty() || !generic_object_list.IsEmpty() || !power_lines.IsEmpty() ||
           !building_shaped_list.IsEmpty() || !building_complex_list.IsEmpty() || !xref_list.IsEmpty() ||
           plant_collection_list.num_plants != 0;
}
