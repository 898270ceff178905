#include "formats/tiled_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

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

// Thrown inside the reader; DecodeMap turns it into the problem.
struct Refusal {
    std::string problem;
};

// One element of the document: its attributes, its child elements and the
// character data directly inside it (CDATA sections included, entities
// replaced).
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;
    std::string text;
};

// Deeper than any map Tiled writes (a map, a group, a layer, its data).
constexpr int kMostDepth = 64;

// XML 1.0 as far as documents hold it: the declaration, processing
// instructions and comments (passed over), elements, attributes in single
// or double quotes, character data, CDATA sections and the character and
// five predefined entity references. A document type declaration, and so
// any other entity, is refused: nothing outside the text is ever read.
class XmlReader {
  public:
    explicit XmlReader(std::string_view text) : s_(text) {}

    Element Document() {
        CheckCharacters();
        if (s_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        Declaration();
        Misc(true);
        if (!Peek("<") || Peek("</")) Fail("no root element");
        Element root = ElementAt(0);
        Misc(false);
        if (at_ != s_.size()) Fail("content after the root element");
        return root;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        size_t line = 1;
        for (size_t i = 0; i < at_ && i < s_.size(); ++i) line += s_[i] == '\n';
        throw Refusal{"not XML: line " + std::to_string(line) + ": " + what};
    }

    bool Peek(std::string_view what) const { return s_.substr(at_).starts_with(what); }

    // The text is UTF-8 and holds no control character but tab, line feed
    // and carriage return, as XML 1.0 asks.
    void CheckCharacters() {
        for (size_t i = 0; i < s_.size();) {
            const auto c = static_cast<unsigned char>(s_[i]);
            size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
            bool good = length != 0 && i + length <= s_.size();
            for (size_t k = 1; good && k < length; ++k) {
                const auto next = static_cast<unsigned char>(s_[i + k]);
                good = (next >> 6) == 2;
                code = code << 6 | (next & 0x3F);
            }
            static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            good = good && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
                   (code >= 0x20 || code == '\t' || code == '\n' || code == '\r');
            if (!good) {
                at_ = i;
                Fail(code < 0x20 && length == 1 ? "a control character" : "bytes that are not UTF-8");
            }
            i += length;
        }
    }

    // The declaration, when there is one, says UTF-8 or no encoding.
    void Declaration() {
        if (!Peek("<?xml") || (at_ + 5 < s_.size() && !IsSpaceChar(s_[at_ + 5]))) return;
        const size_t end = s_.find("?>", at_);
        if (end == std::string_view::npos) Fail("ends inside the XML declaration");
        const std::string_view declaration = s_.substr(at_, end - at_);
        const size_t encoding = declaration.find("encoding");
        if (encoding != std::string_view::npos) {
            const size_t open = declaration.find_first_of("\"'", encoding);
            const size_t close = open == std::string_view::npos ? open : declaration.find(declaration[open], open + 1);
            std::string name(declaration.substr(open + 1, close - open - 1));
            if (open == std::string_view::npos || close == std::string_view::npos) Fail("a broken XML declaration");
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name != "UTF-8" && name != "UTF8") Fail("the encoding " + name + "; maps are read as UTF-8");
        }
        at_ = end + 2;
    }

    void SkipSpace() {
        while (at_ < s_.size() && IsSpaceChar(s_[at_])) ++at_;
    }

    static bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Past the next `end`, which must come.
    void SkipPast(std::string_view end, const char* what) {
        const size_t found = s_.find(end, at_);
        if (found == std::string_view::npos) Fail(std::string("ends inside ") + what);
        at_ = found + end.size();
    }

    // Comments, processing instructions and white space; in the prolog a
    // document type declaration is refused.
    void Misc(bool prolog) {
        while (true) {
            SkipSpace();
            if (Peek("<!--")) {
                at_ += 4;
                SkipPast("-->", "a comment");
            } else if (Peek("<?")) {
                at_ += 2;
                SkipPast("?>", "a processing instruction");
            } else if (prolog && Peek("<!")) {
                Fail("a document type declaration, which is not read");
            } else {
                return;
            }
        }
    }

    static bool IsNameChar(char c, bool first) {
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80) return true;
        return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
    }

    std::string Name() {
        const size_t start = at_;
        while (at_ < s_.size() && IsNameChar(s_[at_], at_ == start)) ++at_;
        if (at_ == start) Fail("a name is expected");
        return std::string(s_.substr(start, at_ - start));
    }

    static void AppendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // The reference at '&', replaced.
    void Reference(std::string& out) {
        const size_t end = s_.find(';', at_);
        if (end == std::string_view::npos || end - at_ > 12) Fail("an '&' that begins no reference");
        const std::string_view ref = s_.substr(at_ + 1, end - at_ - 1);
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : kPredefined) {
            if (ref == name) {
                out += c;
                at_ = end + 1;
                return;
            }
        }
        if (!ref.starts_with("#")) Fail("the entity &" + std::string(ref) + "; is not defined");
        const bool hex = ref.starts_with("#x");
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        uint32_t code = 0;
        const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || error != std::errc() || ptr != digits.data() + digits.size() || code == 0 ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            Fail("&" + std::string(ref) + "; is no character");
        }
        AppendUtf8(out, code);
        at_ = end + 1;
    }

    std::string AttributeValue() {
        if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) Fail("an attribute value in quotes is expected");
        const char quote = s_[at_++];
        std::string value;
        while (true) {
            if (at_ >= s_.size()) Fail("ends inside an attribute value");
            const char c = s_[at_];
            if (c == quote) break;
            if (c == '<') Fail("'<' inside an attribute value");
            if (c == '&') {
                Reference(value);
            } else {
                // White space in a value is a space (the value's
                // normalisation).
                value += IsSpaceChar(c) ? ' ' : c;
                ++at_;
            }
        }
        ++at_;
        return value;
    }

    Element ElementAt(int depth) {
        if (depth > kMostDepth) Fail("elements nested deeper than " + std::to_string(kMostDepth));
        ++at_;  // '<'
        Element e;
        e.name = Name();
        while (true) {
            const size_t before = at_;
            SkipSpace();
            if (Peek("/>")) {
                at_ += 2;
                return e;
            }
            if (Peek(">")) {
                ++at_;
                break;
            }
            if (at_ == before) Fail("white space is expected between attributes");
            std::string name = Name();
            SkipSpace();
            if (!Peek("=")) Fail("'=' is expected after " + name);
            ++at_;
            SkipSpace();
            std::string value = AttributeValue();
            for (const auto& a : e.attributes) {
                if (a.first == name) Fail("the attribute " + name + " is given twice");
            }
            e.attributes.emplace_back(std::move(name), std::move(value));
        }
        while (true) {
            if (at_ >= s_.size()) Fail("ends inside <" + e.name + ">");
            if (Peek("</")) {
                at_ += 2;
                if (Name() != e.name) Fail("the end tag does not match <" + e.name + ">");
                SkipSpace();
                if (!Peek(">")) Fail("'>' is expected");
                ++at_;
                return e;
            }
            if (Peek("<!--")) {
                at_ += 4;
                SkipPast("-->", "a comment");
            } else if (Peek("<![CDATA[")) {
                at_ += 9;
                const size_t end = s_.find("]]>", at_);
                if (end == std::string_view::npos) Fail("ends inside a CDATA section");
                e.text += s_.substr(at_, end - at_);
                at_ = end + 3;
            } else if (Peek("<?")) {
                at_ += 2;
                SkipPast("?>", "a processing instruction");
            } else if (Peek("<!")) {
                Fail("markup that is no element");
            } else if (Peek("<")) {
                e.children.push_back(ElementAt(depth + 1));
            } else if (Peek("&")) {
                Reference(e.text);
            } else {
                const size_t end = std::min(s_.find_first_of("<&", at_), s_.size());
                e.text += s_.substr(at_, end - at_);
                at_ = end;
            }
        }
    }

    std::string_view s_;
    size_t at_ = 0;
};

bool Named(const Element* e, const char* name) { return e->name == name; }

std::optional<std::string> Attr(const Element* e, const char* name) {
    for (const auto& [key, value] : e->attributes) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string Text(const Element* e) { return e->text; }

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

uint32_t NumberAttr(const Element* node, const char* name, uint32_t most, const std::string& element) {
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

Map ReadMap(const Element* root) {
    if (!Named(root, "map")) throw Refusal{"not a Tiled map: its root element is not <map>"};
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
    for (const Element& childElement : root->children) {
        const Element* child = &childElement;
        if (Named(child, "properties")) {
            for (const Element& propertyElement : child->children) {
                const Element* p = &propertyElement;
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
            const Element* data = nullptr;
            for (const Element& d : child->children) {
                if (Named(&d, "data")) data = &d;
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
    try {
        const Element root = XmlReader(text).Document();
        result.map = ReadMap(&root);
        result.ok = true;
    } catch (const Refusal& r) {
        result.problem = r.problem;
    }
    return result;
}

}  // namespace tiled
