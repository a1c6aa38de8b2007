#include "airportdata/tmlonlat_check.h"

#include <cmath>

#include "foundation/tmstring.h"

namespace {

bool Finite(double v) {
    return std::isfinite(v);
}

tmsyslog_arg PointerArg(const void* value, tmsyslog_arg_kind kind) {
    return {reinterpret_cast<uint64_t>(value), 0, kind};
}

}  // namespace

void tmlonlat_check::Root(std::string_view type_name) {
    list_ = type_name;
    index_ = 0;
    root_ = true;
}

void tmlonlat_check::Record(std::string_view list, uint64_t index) {
    list_ = list;
    index_ = index;
    root_ = false;
}

void tmlonlat_check::Value(std::string_view member, double value) {
    if (!Finite(value)) Report(member, -1, PointerArg(&value, kTmLogFloat64));
}

void tmlonlat_check::Value(std::string_view member, float value) {
    if (!Finite(value)) Report(member, -1, PointerArg(&value, kTmLogFloat32));
}

void tmlonlat_check::Value(std::string_view member, const vector2_float64& value) {
    if (!Finite(value.x) || !Finite(value.y)) Report(member, -1, PointerArg(&value, kTmLogVector2F64));
}

void tmlonlat_check::Value(std::string_view member, const vector3_float64& value) {
    if (!Finite(value.x) || !Finite(value.y) || !Finite(value.z))
        Report(member, -1, PointerArg(&value, kTmLogVector3F64));
}

void tmlonlat_check::Value(std::string_view member, const vector2_float32& value) {
    if (!Finite(value.x) || !Finite(value.y)) Report(member, -1, PointerArg(&value, kTmLogVector2F32));
}

void tmlonlat_check::Value(std::string_view member, const vector3_float32& value) {
    if (!Finite(value.x) || !Finite(value.y) || !Finite(value.z))
        Report(member, -1, PointerArg(&value, kTmLogVector3F32));
}

void tmlonlat_check::Value(std::string_view member, const vector4_float32& value) {
    if (!Finite(value.x) || !Finite(value.y) || !Finite(value.z) || !Finite(value.w))
        Report(member, -1, PointerArg(&value, kTmLogVector4F32));
}

void tmlonlat_check::Values(std::string_view member, const double* values, uint64_t count) {
    for (uint64_t k = 0; k < count && passed_; ++k) {
        if (!Finite(values[k]))
            Report(member, static_cast<int64_t>(k), PointerArg(values + k, kTmLogFloat64));
    }
}

void tmlonlat_check::LonLat(std::string_view member, const vector2_float64& position) {
    if (!TmIsLonLatInRange(position)) Report(member, -1, PointerArg(&position, kTmLogVector2F64));
}

void tmlonlat_check::LonLat(std::string_view member, const vector3_float64& position) {
    if (!TmIsLonLatInRange({position.x, position.y}) || !Finite(position.z))
        Report(member, -1, PointerArg(&position, kTmLogVector3F64));
}

void tmlonlat_check::LonLats(std::string_view member, const tmlist<vector2_float64>& points) {
    for (uint64_t k = 0; k < points.Count() && passed_; ++k) {
        if (!TmIsLonLatInRange(points[k]))
            Report(member, static_cast<int64_t>(k), PointerArg(&points[k], kTmLogVector2F64));
    }
}

void tmlonlat_check::Fail(std::string_view member, const tmsyslog_arg& value) {
    Report(member, -1, value);
}

void tmlonlat_check::Report(std::string_view member, int64_t element, const tmsyslog_arg& value) {
    if (!passed_) return;
    passed_ = false;
    tmstring8 name = tmstring8::FromView(member);
    if (element >= 0) {
        name.AppendChar('[');
        name.AppendString8(tmstring8::InitFromInt64(element, 0, 10).View());
        name.AppendChar(']');
    }
    if (root_) {
        tmsyslog::Error(channel_, "(ERROR:  %s:  %s=%f)\n", list_, name, value);
    } else {
        tmsyslog::Error(channel_, "(ERROR:  %s %d:  %s=%f)\n", list_, index_, name, value);
    }
}
