// expect: list elements must be primitive values or record types
// A list of a type that is neither a primitive nor a record must not register.
#include "reflection/tmrecord_desc.h"

struct tmtest_plain {
    int value = 0;
};
struct tmtest_list_record {
    tmlist<tmtest_plain> plain;
    static const tmtype_desc* GetTypeDesc();
};

TM_RECORD_BEGIN(tmtest_list_record)
    TM_MEMBER(plain)
TM_RECORD_END()
