// expect: must be standard-layout
// Records addressed by member offset must be standard-layout.
#include "reflection/tmrecord_desc.h"

struct tmtest_virtual_record {
    virtual ~tmtest_virtual_record() = default;
    double value = 0;
    static const tmtype_desc* GetTypeDesc();
};

TM_RECORD_BEGIN(tmtest_virtual_record)
    TM_MEMBER(value)
TM_RECORD_END()
