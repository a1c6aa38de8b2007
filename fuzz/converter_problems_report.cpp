// The problems map and report of an airport found up to date, made from its conversion record: stored
// state that may be damaged, old or planted by someone else. The input is the record's bytes in any form
// of property file, loaded as a run loads a record (quietly; a record that does not load still gives its
// airport, with what was read). Invariants: the report parses as HTML (libxml2) into none but the
// report's own elements, and no attribute of any is an event handler or a link to elsewhere, whatever text
// the record holds; the map and the report are UTF-8 throughout; each feature of the map is a MultiPoint or
// without geometry; neither writes a number that is none ("nan", "inf", in any case) unless a text of the
// record holds those letters.
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "converter/tmairport_pd_problems_map.h"
#include "converter/tmairport_pd_problems_report.h"
#include "converter/tmairport_pd_record.h"
#include "foundation/tmsyslog.h"
#include "foundation/tmutf8.h"
#include "reflection/tm2file.h"

namespace {

// The elements the report writes.
const std::set<std::string> kElements = {
    "html",    "head",  "meta",  "title", "style",  "body",   "h1",         "h2",      "p",
    "table",   "thead", "tbody", "tr",    "th",     "td",     "a",          "code",    "span",
    "section", "ul",    "ol",    "li",    "div",    "figure", "figcaption", "details", "summary",
    "svg",     "rect",  "g",     "path",  "circle", "text",   "line",       "input",   "label"};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Walks the elements below node: each is one of the report's, and has no event handler or outside link.
void CheckElements(const xmlNode* node) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        Check(kElements.count(reinterpret_cast<const char*>(n->name)) == 1);
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            const std::string name(reinterpret_cast<const char*>(a->name));
            Check(name.rfind("on", 0) != 0 && name != "src");
            if (name == "href") {
                xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
                Check(value && value[0] == '#');
                xmlFree(value);
            }
        }
        CheckElements(n->children);
    }
}

// True when the text holds "nan" or "inf" in any case: how a number that is none is printed.
bool HoldsNoNumber(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// True when a text of the record shown in the map or the report holds those letters itself.
bool RecordTextsHoldNoNumber(const tmairport_pd_record& record) {
    if (HoldsNoNumber(record.icao.View())) return true;
    for (const tmstring8& line : record.problems) {
        if (HoldsNoNumber(line.View())) return true;
    }
    for (const tm_airport_pd_problem& p : record.located_problems) {
        for (const tmstring8* text : {&p.kind, &p.level, &p.file, &p.list, &p.text}) {
            if (HoldsNoNumber(text->View())) return true;
        }
    }
    return false;
}

bool Utf8(const tmstring8& text) {
    const std::string_view v = text.View();
    return TmUtf8Classify(reinterpret_cast<const uint8_t*>(v.data()), v.size()).kind != tmutf8_kind::kOther;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tmairport_pd_record record;
    {
        const tmsyslog::quiet_scope quiet;
        tm2file file;
        file.LoadFromMemory({data, size}, tmstring16::InitFromCString("x.conversion_record"),
                            TmObjectRef(record));
    }
    tmlist<tmairport_pd_export_result> results;
    tmairport_pd_export_result& result = *results.AddDefault();
    result.name = record.icao;
    result.input_folder = tmfilename::InitFromUtf8(record.icao.View());
    result.problems = record.problems;
    result.located_problems = record.located_problems;
    result.icao = record.icao;
    result.drawing = record.drawing;
    result.up_to_date = true;

    const tmstring8 map = MakeProblemsMap(results.Span());
    Check(Utf8(map));
    for (size_t at = map.View().find("\"geometry\":"); at != std::string_view::npos;
         at = map.View().find("\"geometry\":", at + 1)) {
        const std::string_view geometry = map.View().substr(at + 11, 30);
        Check(geometry.starts_with("null") || geometry.starts_with("{\"type\":\"MultiPoint\""));
    }

    const tmstring8 report = MakeProblemsReport(results.Span(), tmairport_pd_export_counts{});
    Check(Utf8(report));
    if (!RecordTextsHoldNoNumber(record)) {
        Check(!HoldsNoNumber(map.View()));
        Check(!HoldsNoNumber(report.View()));
    }
    const std::string_view html = report.View();
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), "report.html", "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    Check(doc != nullptr);
    CheckElements(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return 0;
}
