#include "airportdata/tm_airport_pd_problem.h"

TM_RECORD_BEGIN(tm_airport_pd_problem)
    TM_MEMBER(kind)
    TM_MEMBER(file)
    TM_MEMBER(list)
    TM_MEMBER(index)
    TM_MEMBER(line)
    TM_MEMBER(text)
    TM_MEMBER(places)
    TM_MEMBER(place_count)
TM_RECORD_END()

TM_RECORD_BEGIN(tm_airport_pd_problems)
    TM_MEMBER(problems)
TM_RECORD_END()

tmstring8 ProblemElement(const tm_airport_pd_problem& problem) {
    tmstring8 element = problem.list;
    element.AppendChar('[');
    element.AppendString8(tmstring8::InitFromUint64(problem.index).View());
    element.AppendChar(']');
    return element;
}

tmstring8 ProblemWhere(const tm_airport_pd_problem& problem) {
    const tmstring8 element = ProblemElement(problem);
    if (problem.file.IsEmpty()) return element;
    tmstring8 where = tmstring8::InitFromCString("'");
    where.AppendString8(problem.file.View());
    where.AppendChar('\'');
    if (problem.line != 0) {
        where.AppendString8(" line ");
        where.AppendString8(tmstring8::InitFromUint64(problem.line).View());
    }
    where.AppendString8(", ");
    where.AppendString8(element.View());
    return where;
}

tmstring8 ProblemMessage(const tm_airport_pd_problem& problem) {
    tmstring8 message = ProblemWhere(problem);
    message.AppendString8(":  ");
    message.AppendString8(problem.text.View());
    return message;
}
