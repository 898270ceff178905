#include "formats/tiled_map.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <memory>
#include <optional>

namespace tiled {

namespace {

// ---- writing

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + Escaped(value) + "\"";
}

std::string Attribute(std::string_view name, uint32_t value) { return Attribute(name, std::to_string(value)); }

// ---- reading

// The parser's first complaint, with its line, for the problem; nothing
// reaches standard error.
void KeepFirstError(void* first, xmlErrorPtr error) {
    auto* text = static_cast<std::string*>(first);
    if (!text->empty() || error == nullptr || error->message == nullptr) return;
    std::string reason = error->message;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    *text = "line " + std::to_string(error->line) + ": " + reason;
}

void Silent(void*, const char*, ...) {}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::optional<std::string> Attr(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string Text(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    if (value == nullptr) return "";
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Thrown inside the reader; DecodeMap turns it into the problem.
struct Refusal {
    std::string problem;
};

// A whole number from 0 to `most`, in decimal without a sign.
uint32_t Number(std::string_view text, uint32_t most, const std::string& what) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most) {
        throw Refusal{what + " is \"" + std::string(text.substr(0, 40)) + "\", not a whole number from 0 to " +
                      std::to_string(most)};
    }
    return static_cast<uint32_t>(value);
}

uint32_t NumberAttr(const xmlNode* node, const char* name, uint32_t most, const std::string& element) {
    const std::optional<std::string> text = Attr(node, name);
    if (!text) throw Refusal{"<" + element + "> has no " + name};
    return Number(*text, most, "<" + element + ">'s " + name);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<uint32_t> CsvCells(std::string_view text, size_t expected) {
    std::vector<uint32_t> cells;
    cells.reserve(expected);
    size_t at = 0;
    while (true) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size() && cells.empty()) break;
        size_t end = at;
        while (end < text.size() && text[end] != ',' && !IsSpace(text[end])) ++end;
        if (cells.size() == expected) {
            throw Refusal{"the layer's data holds more than the map's " + std::to_string(expected) + " cells"};
        }
        cells.push_back(
            Number(text.substr(at, end - at), UINT32_MAX, "cell " + std::to_string(cells.size()) + " of the layer"));
        at = end;
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size()) break;
        if (text[at] != ',') throw Refusal{"the layer's data is not comma-separated numbers"};
        ++at;
    }
    if (cells.size() != expected) {
        throw Refusal{"the layer's data holds " + std::to_string(cells.size()) + " cells; the map has " +
                      std::to_string(expected)};
    }
    return cells;
}

// The largest side read: far more than any mission, small enough that the
// cells fit in memory.
constexpr uint32_t kMostSide = 4096;

Map ReadMap(const xmlNode* root) {
    if (root == nullptr || !Named(root, "map")) throw Refusal{"not a Tiled map: its root element is not <map>"};
    Map map;
    const std::string orientation = Attr(root, "orientation").value_or("");
    if (orientation != "orthogonal") throw Refusal{"the map is not orthogonal (orientation \"" + orientation + "\")"};
    if (Attr(root, "infinite").value_or("0") != "0") throw Refusal{"the map is infinite; a mission is a fixed grid"};
    map.width = NumberAttr(root, "width", kMostSide, "map");
    map.height = NumberAttr(root, "height", kMostSide, "map");
    map.tileWidth = NumberAttr(root, "tilewidth", kMostSide, "map");
    map.tileHeight = NumberAttr(root, "tileheight", kMostSide, "map");
    int tilesets = 0;
    int layers = 0;
    for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (Named(child, "properties")) {
            for (const xmlNode* p = child->children; p != nullptr; p = p->next) {
                if (!Named(p, "property")) continue;
                Property property;
                property.name = Attr(p, "name").value_or("");
                property.type = Attr(p, "type").value_or("string");
                // A string of several lines is the element's text.
                property.value = Attr(p, "value").value_or(Text(p));
                map.properties.push_back(std::move(property));
            }
        } else if (Named(child, "tileset")) {
            if (++tilesets > 1) throw Refusal{"the map has more than one tileset"};
            map.tileset.firstGid = NumberAttr(child, "firstgid", 0x0FFFFFFF, "tileset");
            map.tileset.imageSource = Attr(child, "source").value_or("");
            map.tileset.name = Attr(child, "name").value_or("");
        } else if (Named(child, "layer")) {
            if (++layers > 1) throw Refusal{"the map has more than one tile layer"};
            map.layerName = Attr(child, "name").value_or("");
            const uint32_t w = NumberAttr(child, "width", kMostSide, "layer");
            const uint32_t h = NumberAttr(child, "height", kMostSide, "layer");
            if (w != map.width || h != map.height) throw Refusal{"the tile layer is not the map's size"};
            const xmlNode* data = nullptr;
            for (const xmlNode* d = child->children; d != nullptr; d = d->next) {
                if (Named(d, "data")) data = d;
            }
            if (data == nullptr) throw Refusal{"the tile layer has no <data>"};
            const std::string encoding = Attr(data, "encoding").value_or("");
            if (encoding != "csv" || Attr(data, "compression")) {
                throw Refusal{"the layer's data is " + (encoding.empty() ? std::string("XML tiles") : encoding) +
                              (Attr(data, "compression") ? " compressed" : "") +
                              "; save the map with the tile layer format CSV"};
            }
            map.cells = CsvCells(Text(data), size_t{map.width} * map.height);
        } else if (Named(child, "group")) {
            throw Refusal{"the map has a group of layers; a mission is one tile layer"};
        }
    }
    if (tilesets == 0) throw Refusal{"the map has no tileset"};
    if (layers == 0) throw Refusal{"the map has no tile layer"};
    return map;
}

}  // namespace

std::string EncodeMap(const Map& map) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map";
    text += Attribute("version", "1.10") + Attribute("orientation", "orthogonal") +
            Attribute("renderorder", "right-down") + Attribute("width", map.width) + Attribute("height", map.height) +
            Attribute("tilewidth", map.tileWidth) + Attribute("tileheight", map.tileHeight) +
            Attribute("infinite", "0") + Attribute("nextlayerid", "2") + Attribute("nextobjectid", "1") + ">\n";
    if (!map.properties.empty()) {
        text += " <properties>\n";
        for (const Property& p : map.properties) {
            text += "  <property" + Attribute("name", p.name) + (p.type == "string" ? "" : Attribute("type", p.type)) +
                    Attribute("value", p.value) + "/>\n";
        }
        text += " </properties>\n";
    }
    const Tileset& t = map.tileset;
    text += " <tileset" + Attribute("firstgid", t.firstGid) + Attribute("name", t.name) +
            Attribute("tilewidth", t.tileWidth) + Attribute("tileheight", t.tileHeight) +
            Attribute("tilecount", t.tileCount) + Attribute("columns", t.columns) + ">\n";
    text += "  <image" + Attribute("source", t.imageSource) +
            (t.transparent.empty() ? "" : Attribute("trans", t.transparent)) + Attribute("width", t.imageWidth) +
            Attribute("height", t.imageHeight) + "/>\n </tileset>\n";
    text += " <layer" + Attribute("id", "1") + Attribute("name", map.layerName) + Attribute("width", map.width) +
            Attribute("height", map.height) + ">\n  <data encoding=\"csv\">\n";
    for (uint32_t y = 0; y < map.height; ++y) {
        for (uint32_t x = 0; x < map.width; ++x) {
            text += std::to_string(map.cells[size_t{y} * map.width + x]);
            if (y + 1 < map.height || x + 1 < map.width) text += ',';
        }
        text += '\n';
    }
    text += "</data>\n </layer>\n</map>\n";
    return text;
}

Decoded DecodeMap(std::string_view text) {
    Decoded result;
    if (text.size() > INT32_MAX) {
        result.problem = "too large for a map";
        return result;
    }
    // No network, no entity expansion, no external DTD: the document is
    // read as it stands.
    std::string firstError;
    xmlSetStructuredErrorFunc(&firstError, KeepFirstError);
    xmlSetGenericErrorFunc(nullptr, Silent);
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "map.tmx", nullptr, XML_PARSE_NONET));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (!doc) {
        result.problem = "not XML: " + (firstError.empty() ? std::string("not well-formed") : firstError);
        return result;
    }
    try {
        result.map = ReadMap(xmlDocGetRootElement(doc.get()));
        result.ok = true;
    } catch (const Refusal& r) {
        result.problem = r.problem;
    }
    return result;
}

}  // namespace tiled
