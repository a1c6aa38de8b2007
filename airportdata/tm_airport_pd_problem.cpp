#include "airportdata/tm_airport_pd_problem.h"

TM_RECORD_BEGIN(tm_airport_pd_problem)
    TM_MEMBER(kind)
    TM_MEMBER(file)
    TM_MEMBER(element)
    TM_MEMBER(line)
    TM_MEMBER(message)
    TM_MEMBER(places)
    TM_MEMBER(place_count)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_airport_pd_problems)
    TM_MEMBER(problems)
TM_RECORD_END()
