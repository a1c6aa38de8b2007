// A real airport (NFFN) painted as the conversion driver paints it: runway markings, painted lines and
// ground texts in the driver's order from the airport's random generator (seeded from "NFFN"), then the
// cultivation fill with the lights it puts along the light lines. A digest of every decal, decal line, object
// placement and light pins the layout and the order of the random draws; the counts are checked on their own
// so that a changed digest says where to look.
//
// NFFN has no ground texts of its own; one text per parking position (its name, boxed, in alternating
// colours and pointing sides) stands in for them.
//
// When a deliberate change moves the digest, check the counts and a few decals by hand, then take the new
// value from the failure message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "airportdata/tm_airport_pd_file.h"
#include "foundation/tmgeodesy.h"
#include "generation/tmairport_pd_cultivation.h"
#include "generation/tmairport_pd_ground_texts.h"
#include "generation/tmairport_pd_lines.h"
#include "generation/tmairport_pd_runway_markings.h"
#include "tests/foundation/log_capture.h"
#include "tests/generation/tmpaint_test_airport.h"

namespace {

// The lights the cultivation fill places along the light lines, by kind.
// FNV-1a over a canonical stream: numbers rounded to a fixed grid (so that the last bit of a computation
// does not matter), strings with their length.
class paint_digest {
public:
    void Bytes(const void* data, size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
    }
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    // Metres, texture coordinates and radians of headings: micrometres and microradians.
    void Real(double v) { Int(std::isfinite(v) ? std::llround(v * 1e6) : INT64_MIN); }
    // Longitude and latitude in radians: 1e-12 rad, some micrometres.
    void Angle(double v) { Int(std::isfinite(v) ? std::llround(v * 1e12) : INT64_MIN); }
    void Point(const vector2_float64& p) {
        Real(p.x);
        Real(p.y);
    }
    void Text(std::string_view s) {
        Int(static_cast<int64_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    void Points(const tmlist<vector2_float64>& points) {
        Int(static_cast<int64_t>(points.Count()));
        for (const vector2_float64& p : points) Point(p);
    }
    void Desc(const tmairport_pd_decal_desc& desc) {
        Text(desc.material.name.View());
        Text(desc.material.shader_hint.View());
        for (const tm_tmtexture_index_pair& slot : desc.material.texture_list) {
            const std::u16string_view name = slot.texture_name.View();
            Text(std::string_view(reinterpret_cast<const char*>(name.data()), name.size() * 2));
            Int(slot.repeat_s);
        }
        for (const tm_shader_fixed_uniform& uniform : desc.material.uniform_list) {
            Text(uniform.uniform_name.View());
            for (const float v : uniform.value_list) Real(v);
        }
        Real(desc.line_scale);
        Int(desc.priority);
        Text(desc.mesh_name.View());
        Int(desc.mask_layout);
        for (const double v : {desc.u_start, desc.v_start, desc.u_end, desc.v_end}) Real(v);
        Int(desc.keep_aspect);
        for (const vector2_float64& v : {desc.uv_centre, desc.uv_size, desc.anchor, desc.axis}) Point(v);
    }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

TEST(PaintDigest, NffnMarkingsLinesTextsAndLightsAreUnchanged) {
    tmairport_pd_convert_state state;
    log_capture log;
    uint64_t marking_decals = 0;
    ASSERT_TRUE(paint_test::PaintAirport(TM_TEST_DATA_DIR "/airportdata/nffn.tap", state, &marking_decals));
    ::cultivation cultivation;
    FillCultivation(state, cultivation);  // NFFN's own lights, xrefs and car parks add no airport light

    paint_digest digest;
    for (const tmairport_pd_decal& decal : state.decals) {
        digest.Points(decal.outline);
        digest.Point(decal.grid_direction);
        digest.Real(decal.grid_edge_length);
        digest.Real(decal.min_angle);
        digest.Desc(decal.desc);
        for (const double v : decal.uv_axes) digest.Real(v);
        digest.Point(decal.centre);
        digest.Real(decal.across_size);
        digest.Real(decal.along_size);
    }
    for (const tmairport_pd_decal_line& line : state.decal_lines) {
        digest.Points(line.points);
        digest.Real(line.width);
        digest.Desc(line.style);
    }
    for (const tmairport_pd_light_line& line : state.light_lines) {
        digest.Points(line.points);
        digest.Int(line.kind);
    }
    for (const tmairport_pd_object_placement& placement : state.object_placements) {
        digest.Angle(placement.position.x);
        digest.Angle(placement.position.y);
        digest.Real(placement.height);
        digest.Real(placement.heading);
        digest.Text(placement.name.View());
    }
    for (const airport_light& light : cultivation.airport_light_list) {
        digest.Text(light.type_name.View());
        digest.Text(light.configuration.View());
        digest.Angle(light.position.x);
        digest.Angle(light.position.y);
        digest.Real(light.position.z);
        digest.Real(light.orientation);
        digest.Int(light.group_index);
    }
    // The generator's state pins how many numbers were drawn.
    for (const uint32_t word :
         {state.random->x0, state.random->x1, state.random->x2, state.random->x3, state.random->carry})
        digest.Int(word);

    EXPECT_EQ(log.Messages(), std::vector<std::string>());
    EXPECT_EQ(state.runway_layouts.Count(), 2u);
    EXPECT_EQ(marking_decals, 795u);
    EXPECT_EQ(state.decals.Count(), 942u);
    EXPECT_EQ(state.decal_lines.Count(), 350u);  // 339 painted lines, 11 text bands
    EXPECT_EQ(state.light_lines.Count(), 37u);
    EXPECT_EQ(state.object_placements.Count(), 0u);  // paved runways only
    EXPECT_EQ(cultivation.airport_light_list.Count(), 354u);
    EXPECT_EQ(digest.Value(), 0x3b2f008fde9cb20au) << std::hex << digest.Value();
}

}  // namespace
