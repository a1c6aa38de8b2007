// expect: this member type has no member kind
// A member whose C++ type has no member kind must not register.
#include <string>

#include "reflection/tmrecord_desc.h"

struct tmtest_bad_record {
    std::string text;
    static const tmtype_desc* GetTypeDesc();
};

TM_RECORD_BEGIN(tmtest_bad_record)
    TM_MEMBER(text)
TM_RECORD_END()
