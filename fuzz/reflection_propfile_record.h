#pragma once
// The record the property-file fuzz targets load into, the tests' record with one member of every kind
// (nested records, lists, arrays and fixed lists of records), with the targets' checks (the seeds hold it
// filled by TmTestFillRich).

#include <cstdint>

#include "reflection/tm2file.h"
#include "tests/common/tmtest_records.h"

// Fixed strings and fixed lists stay within their capacity whatever was read.
inline void TmFuzzCheckBounds(const tmtest_schema& r) {
    if (r.icao.length > 6 || r.usage.length > 16 || r.local_name.length > 32) __builtin_trap();
    if (r.params.count > 6 || r.outline.count > 16 || r.slots.count > 4) __builtin_trap();
}
