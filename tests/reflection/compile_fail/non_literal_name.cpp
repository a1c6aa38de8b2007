// expect: no matching (member )?function
// Member names are hashed literals: a name that is not a literal must not register.
#include "reflection/tmrecord_desc.h"

struct tmtest_named_record {
    double value = 0;
    static const tmtype_desc* GetTypeDesc();
};

const tmtype_desc* tmtest_named_record::GetTypeDesc() {
    using record = tmtest_named_record;
    static const tmrecord_desc<record> desc("tmtest_named_record", [](tmrecord_builder<record>& b) {
        const char* name = "value";
        b.Member(name, &record::value);
    });
    return &desc;
}
