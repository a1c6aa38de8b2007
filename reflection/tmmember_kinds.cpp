/*
 * Instantiates the value, list and getter-setter kinds of each fixed-size primitive once, matching
 * the header's extern declarations.
 */
#include "reflection/tmmember_kinds.h"

#define TM_MEMBER_KIND_INSTANTIATE(T) \
    template class tmmember_value<T>; \
    template class tmmember_list<T>;  \
    template class tmmember_getset<T>;
TM_MEMBER_KIND_PRIMITIVES(TM_MEMBER_KIND_INSTANTIATE)
