// Tiled's maps: the XML read in every form a document may take it (quotes,
// references, CDATA, comments, line ends), the part of TMX a grid needs,
// and what is refused, with the line. The documents are written out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/tiled_map.h"

namespace {

std::string Map(const std::string& layer, const std::string& properties = "") {
    return "<map orientation='orthogonal' width='2' height='1' tilewidth='8' tileheight='8'>" + properties +
           "<tileset firstgid='1' name='b'/><layer id='1' name='p' width='2' height='1'>" + layer + "</layer></map>";
}

std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

TEST(TiledMap, TheXmlIsReadInEveryFormItTakes) {
    const struct {
        const char* name;
        std::string text;
        std::vector<uint32_t> cells;
        std::string property;  // the value of the first property
    } cases[] = {
        {"plain", Map("<data encoding='csv'>1,2</data>"), {1, 2}, ""},
        {"crlf-and-spaces", Map("<data encoding=\"csv\">\r\n 3 ,\r\n4\r\n</data>"), {3, 4}, ""},
        {"cdata-and-comments", Map("<data encoding='csv'><!-- a -->5,<![CDATA[6]]></data>"), {5, 6}, ""},
        {"character-references", Map("<data encoding='csv'>&#55;,&#x38;</data>"), {7, 8}, ""},
        {"bom-declaration-and-instruction",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><?tiled x?>" + Map("<data encoding='csv'>0,0</data>"),
         {0, 0},
         ""},
        {"property-references",
         Map("<data encoding='csv'>0,0</data>",
             "<properties><property name='n' value='a &amp; &lt;b&gt; &quot;c&quot; &apos;d&apos; "
             "&#xE9;'/></properties>"),
         {0, 0},
         "a & <b> \"c\" 'd' \xC3\xA9"},
        {"property-text",
         Map("<data encoding='csv'>0,0</data>", "<properties><property name='n'>one\ntwo</property></properties>"),
         {0, 0},
         "one\ntwo"},
        {"flags-kept", Map("<data encoding='csv'>2147483649,0</data>"), {0x80000001u, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tiled::Decoded d = tiled::DecodeMap(c.text);
        ASSERT_TRUE(d.ok) << d.problem;
        EXPECT_EQ(d.map.width, 2u);
        EXPECT_EQ(d.map.cells, c.cells);
        EXPECT_EQ(d.map.tileset.firstGid, 1u);
        if (!c.property.empty()) {
            ASSERT_EQ(d.map.properties.size(), 1u);
            EXPECT_EQ(d.map.properties[0].value, c.property);
            EXPECT_EQ(d.map.properties[0].type, "string");
        }
    }
}

TEST(TiledMap, WhatIsNotXmlOrNotAGridIsRefusedWithItsLine) {
    const struct {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"empty", "", "not XML: line 1: no root element"},
        {"unclosed", "<map>\n<layer>", "not XML: line 2: ends inside <layer>"},
        {"mismatched", "<map>\n</layer>", "not XML: line 2: the end tag does not match <map>"},
        {"unknown-entity", "<map a='&nbsp;'/>", "not XML: line 1: the entity &nbsp; is not defined"},
        {"bare-ampersand", "<map a='a & b'/>", "not XML: line 1: an '&' that begins no reference"},
        {"no-character", "<map a='&#0;'/>", "not XML: line 1: &#0; is no character"},
        {"lt-in-value", "<map a='<'/>", "not XML: line 1: '<' inside an attribute value"},
        {"twice", "<map a='1' a='2'/>", "not XML: line 1: the attribute a is given twice"},
        {"unquoted", "<map a=1/>", "not XML: line 1: an attribute value in quotes is expected"},
        {"after-root", "<map/><map/>", "not XML: line 1: content after the root element"},
        {"doctype", "<!DOCTYPE map><map/>", "not XML: line 1: a document type declaration, which is not read"},
        {"control", "<map>\x01</map>", "not XML: line 1: a control character"},
        {"bad-utf8", "<map>\n\xC3(</map>", "not XML: line 2: bytes that are not UTF-8"},
        {"overlong-utf8", "<map>\xC0\xAF</map>", "not XML: line 1: bytes that are not UTF-8"},
        {"too-deep", Repeat("<a>", 70), "not XML: line 1: elements nested deeper than 64"},
        {"not-a-map", "<tileset/>", "not a Tiled map: its root element is not <map>"},
        {"base64", Map("<data encoding='base64'>AQAAAA==</data>"),
         "the layer's data is base64; save the map with the tile layer format CSV"},
        {"xml-tiles", Map("<data><tile gid='1'/><tile gid='2'/></data>"),
         "the layer's data is XML tiles; save the map with the tile layer format CSV"},
        {"too-many-cells", Map("<data encoding='csv'>1,2,3</data>"),
         "the layer's data holds more than the map's 2 cells"},
        {"not-numbers", Map("<data encoding='csv'>1;2</data>"),
         "cell 0 of the layer is \"1;2\", not a whole number from 0 to 4294967295"},
        {"no-tileset", "<map orientation='orthogonal' width='1' height='1' tilewidth='8' tileheight='8'/>",
         "the map has no tileset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tiled::Decoded d = tiled::DecodeMap(c.text);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.problem, c.problem);
    }
}

}  // namespace
