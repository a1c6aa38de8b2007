#pragma once
// A real airport painted as the conversion paints it: the driver's first stages (generator seeded from the
// ICAO code, reference point, runway layouts), then runway markings, painted lines and ground texts in the
// driver's order. The paint digest pins the result; the decal meshing tests and benchmark mesh it.
//
// NFFN has no ground texts of its own; one text per parking position (its name, boxed, in alternating
// colours and pointing sides) stands in for them.

#include <cstdint>
#include <string>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmfilename.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_convert.h"
#include "generation/tmairport_pd_ground_texts.h"
#include "generation/tmairport_pd_lines.h"
#include "generation/tmairport_pd_runway_markings.h"

namespace paint_test {

// Ground texts standing in for the airport's own: each parking position's name at its position.
inline tmlist<tm_airport_pd_groundtext> ParkingTexts(const tm_airport_pd& airport) {
    const char* const colours[] = {"white", "yellow", "black", "red"};
    const char* const pointing[] = {"", "left", "up", "right", "down"};
    const char* const alignments[] = {"left", "center", "right"};
    tmlist<tm_airport_pd_groundtext> texts;
    for (uint64_t i = 0; i < airport.parking_positions.Count(); ++i) {
        const tm_airport_pd_parking_position& parking = airport.parking_positions[i];
        tm_airport_pd_groundtext text;
        text.position = {parking.position.x * 180 / kTmPi, parking.position.y * 180 / kTmPi};
        text.size = {1.5, 3.0};
        text.direction = parking.direction * 180 / kTmPi;
        text.value =
            tmstring8::FromView(std::string(parking.name.View()) + (i % 3 == 0 ? "<LB><arrowup>" : ""));
        text.textalign = tmstring8::InitFromCString(alignments[i % 3]);
        text.objectalign = tmstring8::InitFromCString(alignments[(i / 3) % 3]);
        text.textcolor = tmstring8::InitFromCString(colours[i % 4]);
        text.background = tmstring8::InitFromCString(i % 2 == 0 ? "box" : "none");
        text.backgroundcolor = tmstring8::InitFromCString(colours[(i + 2) % 4]);
        text.strokecolor = tmstring8::InitFromCString(colours[(i + 1) % 4]);
        text.pointing = tmstring8::InitFromCString(pointing[i % 5]);
        texts.Add(std::move(text));
    }
    return texts;
}

// Loads the placement file at path into the state and paints it as the conversion does (its generator seeded
// from the ICAO code, reference point and runway layouts set); marking_decals (when given) receives the
// number of decals the runway markings made. False when the file does not load.
inline bool PaintAirport(const std::string& path, tmairport_pd_convert_state& state,
                         uint64_t* marking_decals = nullptr) {
    if (!LoadAirportPd(state.airport, tmfilename::InitFromString8(path), true)) return false;
    PrepareAirport(state, tmstring16::InitFromString8("NFFN"));
    CreateRunwayMarkings(state.reference_point, *state.random, state.runway_layouts, state.decals,
                         state.object_placements);
    if (marking_decals) *marking_decals = state.decals.Count();
    CreateAirportLines(state, tmstring16::InitFromString8("NFFN"), true);
    const tmlist<tm_airport_pd_groundtext> texts = ParkingTexts(state.airport);
    CreateGroundTexts(texts, state.reference_point, state.line_smoothing_distance, state.decals,
                      state.decal_lines);
    return true;
}

}  // namespace paint_test
