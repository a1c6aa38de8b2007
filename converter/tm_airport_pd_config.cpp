#include "converter/tm_airport_pd_config.h"

#include "reflection/tmrecord_desc.h"

// The descriptors are built during start-up in this order: job, folder pair, root.
TM_RECORD_BEGIN(tmairport_pd_config)
    TM_MEMBER(airports_filter)
    TM_MEMBER(folder_pairs)
    TM_MEMBER(platform)
    TM_MEMBER(folder_output_file_bundles)
    TM_MEMBER(folder_output_file_bundles_flat)
    TM_MEMBER(folder_output_airports_db)
    TM_MEMBER(folder_output_airports_db_flat)
    TM_MEMBER(overwrite)
    TM_MEMBER(smooth_lines_and_areas)
    TM_MEMBER(triangulate_min_angle)
    TM_MEMBER(fuse_close_ground_mesh_points)
    TM_MEMBER(force_tap_ground_from_c4d)
    TM_MEMBER(debug_write)
    TM_MEMBER(debug_write_tgi)
    TM_MEMBER(debug_verbose)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_config_folder_pair)
    TM_MEMBER(input_folder)
    TM_MEMBER(intermediate_folder)
    TM_MEMBER(output_folder)
    TM_MEMBER(airports_filter_setting)
TM_RECORD_END()

TM_RECORD_BEGIN(tmairport_pd_configs)
    TM_MEMBER(world_airports_base_db_input)
    TM_MEMBER(world_airports_base_db_output)
    TM_MEMBER(configs)
TM_RECORD_END()
