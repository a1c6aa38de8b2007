#include "airportdata/tm_airport_pd_file.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "airportdata/tmlonlat_check.h"
#include "foundation/tmsyslog.h"
#include "reflection/tm2file.h"
#include "reflection/tm2file_lines.h"
#include "reflection/tmrecord_numbers.h"

namespace {

constexpr tmhashname kPdFileChannel = "tm_airport_pd";

// The end of a load that failed for reason: the loader's line, and the reason for the caller.
bool FailedPdLoad(std::u16string_view name, const tmstring8& reason, tmstring8* failure) {
    tmsyslog::Error(kPdFileChannel, "(error loading airport pd file '%s': %s)\n", name, reason);
    if (failure) *failure = reason;
    return false;
}

// The reason for refusing a read record that holds a NUL character in a string (the text reader names
// where): the airport's output files cannot hold one, so its conversion would fail at the writing. Empty
// when it holds none.
tmstring8 NulRefusal(const tm2file& file) {
    tmstring8 reason;
    if (file.nul_line == 0 || !file.nul_member) return reason;
    tmsyslog::ConvertMessage(
        "line %u: '%s' holds a NUL character (U+0000), which the airport's output files "
        "cannot hold",
        tmsyslog::MakeArgs(file.nul_line, file.nul_member->name.View()), reason);
    return reason;
}

// The savers' compressed form: lzham at level 3.
constexpr int32_t kCompressedMode = 1;
constexpr int32_t kCompressedLevel = 3;

// The members that hold longitudes and latitudes and angles; every other number of the placement records
// only needs to be finite. Named once here for the value check and the conversion to radians.
enum class member_unit : uint8_t {
    kLonLat,         // x, y of a position (a vector3's z is a height), or every point of a list: checked
                     // to lie in [-360, 360] x [-180, 180] and converted to radians
    kLonLatDegrees,  // the same check; the generators read these positions in degrees
    kAngle,          // every component converted to radians (32-bit floats in 32-bit arithmetic)
};

struct unit_row {
    const tmtype_desc* (*type)();
    std::string_view member;
    member_unit unit;
};

constexpr unit_row kUnits[] = {
    {&tm_airport_pd::GetTypeDesc, "tower_position", member_unit::kLonLat},
    {&tm_airport_pd::GetTypeDesc, "model_center", member_unit::kLonLat},
    {&tm_airport_pd_rwy::GetTypeDesc, "threshold", member_unit::kLonLat},
    {&tm_airport_pd_rwy::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "position", member_unit::kLonLatDegrees},
    {&tm_airport_pd_jetway_extension::GetTypeDesc, "end_position", member_unit::kLonLatDegrees},
    {&tm_airport_pd_jetway::GetTypeDesc, "position", member_unit::kLonLatDegrees},
    {&tm_airport_pd_building::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_building::GetTypeDesc, "outline", member_unit::kLonLat},
    {&tm_airport_pd_groundtext::GetTypeDesc, "position", member_unit::kLonLatDegrees},
    {&tm_airport_pd_taxisign::GetTypeDesc, "position", member_unit::kLonLatDegrees},
    {&tm_airport_pd_animated_object::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_generic_object::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_tarmac::GetTypeDesc, "points", member_unit::kLonLat},
    {&tm_airport_pd_boundary::GetTypeDesc, "points", member_unit::kLonLat},
    {&tm_airport_pd_line::GetTypeDesc, "points", member_unit::kLonLat},
    {&tm_airport_pd_helipad::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_helipad::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_glider_winch::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_glider_winch::GetTypeDesc, "winch", member_unit::kLonLat},
    {&tm_airport_pd_glider_aerotow::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_glider_aerotow::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_glider_aerotow::GetTypeDesc, "waypoints", member_unit::kLonLat},
    {&tm_airport_pd_parking_position::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_parking_position::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_xref::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_xref::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_plant::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_airportlight::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_airportlight::GetTypeDesc, "direction", member_unit::kAngle},
    {&tm_airport_pd_light::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_light::GetTypeDesc, "direction1", member_unit::kAngle},
    {&tm_airport_pd_carlot::GetTypeDesc, "position", member_unit::kLonLat},
    {&tm_airport_pd_carlot::GetTypeDesc, "direction", member_unit::kAngle},
};

// The unit row of the member holding a visited number, or null for a plain number.
const unit_row* UnitOf(const tmnumber_visit& v) {
    const tmnumber_step& step = v.path.back();
    for (const unit_row& row : kUnits) {
        if (row.type() == step.record && row.member == step.member->name.View()) return &row;
    }
    return nullptr;
}

// The lon/lat positions of the placement records (tm_airport_pd.h).
bool IsPosition(const tmnumber_visit& v) {
    const unit_row* unit = UnitOf(v);
    return unit && unit->unit != member_unit::kAngle;
}

}  // namespace

namespace {

bool CheckValues(const tm_airport_pd& airport, tmlonlat_offender* offender, bool positions_only) {
    // The walk only reads; a tmobject_ref carries no constness.
    const tmobject_ref root{tm_airport_pd::GetTypeDesc(), const_cast<tm_airport_pd*>(&airport)};
    return TmCheckLonLatRecord(root, IsPosition, offender, positions_only);
}

}  // namespace

bool CheckAirportPdValues(const tm_airport_pd& airport, tmlonlat_offender* offender) {
    if (offender) return CheckValues(airport, offender, false);
    tmlonlat_offender first;
    if (CheckValues(airport, &first, false)) return true;
    tmsyslog::Error(kPdFileChannel, "(airport values refused: %s)\n", first.words);
    return false;
}

void ConvertAirportPdToRadians(tm_airport_pd& airport) {
    if (!airport.in_degrees) return;
    airport.in_degrees = false;
    TmWalkNumbers(TmObjectRef(airport), [](const tmnumber_visit& v) {
        const unit_row* unit = UnitOf(v);
        if (!unit || unit->unit == member_unit::kLonLatDegrees) return true;
        // A position's x and y; every component of an angle.
        const uint32_t count = unit->unit == member_unit::kLonLat ? 2 : v.components;
        for (uint32_t i = 0; i < count; ++i) {
            if (v.single) {
                static_cast<float32*>(v.value)[i] *= kTmAirportPdDegToRad32;
            } else {
                static_cast<float64*>(v.value)[i] *= kTmAirportPdDegToRad;
            }
        }
        return true;
    });
    // Not stored in files, and converted like its stored twin.
    for (tm_airport_pd_light& light : airport.lights) {
        light.direction2.x *= kTmAirportPdDegToRad32;
        light.direction2.y *= kTmAirportPdDegToRad32;
        light.direction2.z *= kTmAirportPdDegToRad32;
    }
}

bool FinishAirportPdLoad(tm_airport_pd& airport, bool convert, tmlonlat_offender* offender,
                         bool keep_non_finite) {
    if (keep_non_finite) {
        tmlonlat_offender first;
        if (!CheckValues(airport, offender ? offender : &first, true)) {
            if (!offender) tmsyslog::Error(kPdFileChannel, "(airport values refused: %s)\n", first.words);
            return false;
        }
    } else if (!CheckAirportPdValues(airport, offender)) {
        return false;
    }
    if (convert) ConvertAirportPdToRadians(airport);
    return true;
}

namespace {

// The place of a failure at a line (and the value's path, when one failed the check).
void SetPlace(tm_airport_pd_load_place* place, uint64_t line, const tmstring8& path = {}) {
    if (!place) return;
    place->line = static_cast<uint32_t>(std::min<uint64_t>(line, UINT32_MAX));
    place->path.CopyAssign(path);
}

}  // namespace

bool LoadAirportPd(tm_airport_pd& airport, const tmfilename& path, bool convert, tmstring8* failure,
                   tm_airport_pd_load_place* place, const tm_airport_pd_load_options& options) {
    airport = tm_airport_pd();
    tm2file file;
    file.held_warnings = options.warnings;
    if (!file.LoadFile(path, TmObjectRef(airport))) {
        airport = tm_airport_pd();  // nothing half-read is handed on
        SetPlace(place, file.failure_line);
        return FailedPdLoad(path.View(), file.failure, failure);
    }
    if (const tmstring8 nul = NulRefusal(file); !nul.IsEmpty()) {
        SetPlace(place, file.nul_line);
        file.LogHeldWarnings();
        return FailedPdLoad(path.View(), nul, failure);
    }
    tmlonlat_offender offender;
    if (FinishAirportPdLoad(airport, convert, &offender, options.keep_non_finite)) return true;
    // The file is read again for the line: the buffer was normalised in place.
    const uint32_t line = TmSourceLineOf(path, offender.path.View());
    SetPlace(place, line, offender.path);
    file.LogHeldWarnings();
    return FailedPdLoad(path.View(), TmLonLatFailure(offender, line), failure);
}

bool LoadAirportPdFromMemory(tm_airport_pd& airport, std::span<const uint8_t> bytes, const tmstring16& name,
                             bool convert, tmstring8* failure, tm_airport_pd_load_place* place,
                             const tm_airport_pd_load_options& options) {
    airport = tm_airport_pd();
    tm2file file;
    file.held_warnings = options.warnings;
    if (!file.LoadFromMemory(bytes, name, TmObjectRef(airport))) {
        airport = tm_airport_pd();
        SetPlace(place, file.failure_line);
        return FailedPdLoad(name.View(), file.failure, failure);
    }
    if (const tmstring8 nul = NulRefusal(file); !nul.IsEmpty()) {
        SetPlace(place, file.nul_line);
        file.LogHeldWarnings();
        return FailedPdLoad(name.View(), nul, failure);
    }
    tmlonlat_offender offender;
    if (FinishAirportPdLoad(airport, convert, &offender, options.keep_non_finite)) return true;
    const uint32_t line = TmSourceLineOf(bytes, offender.path.View());
    SetPlace(place, line, offender.path);
    file.LogHeldWarnings();
    return FailedPdLoad(name.View(), TmLonLatFailure(offender, line), failure);
}

bool SaveAirportPd(const tm_airport_pd& airport, const tmfilename& path, bool text) {
    // The writers only read the object; tmobject_ref carries no constness.
    const tmobject_ref source{tm_airport_pd::GetTypeDesc(), const_cast<tm_airport_pd*>(&airport)};
    tm2file file;
    const bool saved = text ? file.SaveFileText(path, source)
                            : file.SaveFile(path, source, kCompressedMode, kCompressedLevel);
    if (!saved) tmsyslog::Error(kPdFileChannel, "(error saving airport pd file '%s')\n", path);
    return saved;
}
