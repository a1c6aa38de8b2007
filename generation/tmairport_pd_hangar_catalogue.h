#pragma once
// The premodelled hangars that a rectangular TAP hangar is placed as: 98 models supplied by the simulator,
// each with its footprint and height in metres, the offset of the model's origin from the footprint centre
// and an extra turn about the vertical axis. The table is constant and its order matters: on equal scores the
// earlier model wins. The last entry, "mh_axis", has a zero footprint and so takes every outline too small
// for the others.
//
//   const uint32_t k = ChooseHangarModel(width, length);     // metres: second edge, first edge
//   const tmairport_pd_hangar_model& model = HangarCatalogue()[k];
//
// Constant data and pure functions; any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/tmvector.h"

struct tmairport_pd_hangar_model {
    double width;            // metres, compared with the outline's second edge
    double length;           // metres, compared with the outline's first edge
    double height;           // metres, carried only
    vector3_float64 offset;  // metres, the model origin's offset from the footprint centre
    double rotation;         // radians, an extra turn about the vertical axis (1.57079633 as stored)
    std::string_view name;   // the model's name, as the simulator knows it
};

// The 98 catalogue entries in table order.
std::span<const tmairport_pd_hangar_model> HangarCatalogue();

// The index of the entry that fits an outline of width (second edge) by length (first edge) metres best: an
// entry scores s(width - w, 2000) + s(length - l, 1000) with s(x, k) = x for x >= 0 and |x| * k otherwise (a
// model larger than the outline is penalised per metre), the lowest score wins, ties keep the earlier entry.
// Non-finite sizes give entry 0.
uint32_t ChooseHangarModel(double width, double length);
