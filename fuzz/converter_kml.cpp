// The KML overview for airport codes of any bytes. Invariants: libxml2 parses the document without an
// error, it holds one placemark per code, in order, and each placemark's name is "ap_" and the code with
// control characters as '?' and every other byte as the character of its number.
#include <cstdint>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "converter/tmairports_kml.h"
#include "foundation/tmsysfile.h"

namespace {

// UTF-8 of the name a code should give.
std::string ExpectedName(const std::string& code) {
    std::string name = "ap_";
    for (const char c : code) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b < 32 || (b >= 127 && b < 160)) {
            name += '?';
        } else if (b < 128) {
            name += c;
        } else {
            name += static_cast<char>(0xc0 | b >> 6);
            name += static_cast<char>(0x80 | (b & 0x3f));
        }
    }
    return name;
}

const xmlNode* Child(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            std::string(reinterpret_cast<const char*>(child->name)) == name) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

// The input is cut into codes at every byte 0xfe (so codes hold any other byte, the empty one included).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> codes(1);
    for (size_t i = 0; i < size && codes.size() <= 64; ++i) {
        if (data[i] == 0xfe) {
            codes.emplace_back();
        } else {
            codes.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<tmairports_kml_placemark> placemarks;
    for (size_t i = 0; i < codes.size(); ++i) {
        placemarks.push_back({tmstring8::FromView(codes[i]), -179.5 + 7.25 * i, 89.0 - 3.5 * i});
    }
    tmbytes utf8;
    if (Utf16ToUtf8(MakeAirportsKml(placemarks).View(), utf8) != 0) __builtin_trap();

    xmlDocPtr doc =
        xmlReadMemory(reinterpret_cast<const char*>(utf8.data), static_cast<int>(utf8.Count()),
                      "airports_all.kml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) __builtin_trap();
    const xmlNode* folder = Child(Child(xmlDocGetRootElement(doc), "Document"), "Folder");
    if (!folder) __builtin_trap();
    size_t index = 0;
    for (const xmlNode* node = folder->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE ||
            std::string(reinterpret_cast<const char*>(node->name)) != "Placemark") {
            continue;
        }
        xmlChar* text = xmlNodeGetContent(Child(node, "name"));
        const bool same = text && index < codes.size() &&
                          std::string(reinterpret_cast<const char*>(text)) == ExpectedName(codes[index]);
        xmlFree(text);
        if (!same) __builtin_trap();
        ++index;
    }
    xmlFreeDoc(doc);
    if (index != codes.size()) __builtin_trap();
    return 0;
}
