// Reading the fake platform's scripts.
#include <gtest/gtest.h>

#include <string>

#include "display/fake/fake_script.h"

namespace {

using fake::KeyKind;

// A compact text of a parsed script: "passes N [nomouse] {P: ...}...".
std::string Describe(const fake::Script& s) {
    std::string out = "passes " + std::to_string(s.passCount);
    if (s.noMouse) out += " nomouse";
    for (const fake::PassInput& in : s.inputs) {
        out += " {" + std::to_string(in.pass) + ":";
        if (in.pointerMoved) {
            out += " mouse " + std::to_string(in.pointer.x) + "," + std::to_string(in.pointer.y) + "," +
                   std::to_string(in.pointer.buttons);
        }
        for (const fake::KeyInput& k : in.keys) {
            switch (k.kind) {
                case KeyKind::kChar:
                    out += " c" + std::to_string(k.code);
                    break;
                case KeyKind::kScan:
                    out += " s" + std::to_string(k.code);
                    break;
                case KeyKind::kBreak:
                    out += " break";
                    break;
            }
        }
        for (const std::string& shot : in.shots) out += " shot " + shot;
        out += "}";
    }
    return out;
}

struct GoodCase {
    const char* script;
    const char* parsed;
};

const GoodCase kGood[] = {
    {"", "passes 0"},
    {"# only a comment\n\n   \t\n", "passes 0"},
    {"nomouse\n", "passes 0 nomouse"},
    {"mouse 10 20\npass\n", "passes 1 {1: mouse 10,20,0}"},
    {"mouse 10 20 3\nkey 27\n", "passes 1 {1: mouse 10,20,3 c27}"},
    {"pass 5\nkey 27\npass\n", "passes 6 {6: c27}"},
    {"pass 5\nkey 27", "passes 6 {6: c27}"},
    {"pass\npass 3\n", "passes 4"},
    {"key 1\npass\npass\nkey 2\npass 2\n", "passes 4 {1: c1} {3: c2}"},
    {"mouse 1 1\nmouse -5 400 65535\npass", "passes 1 {1: mouse -5,400,65535}"},
    {"scan 75\nbreak\nshot first\nshot again\npass\n", "passes 1 {1: s75 break shot first shot again}"},
    {"key 13 # Enter\r\n  pass\r\n", "passes 1 {1: c13}"},
    {"text ab#c \n", "passes 1 {1: c97 c98 c35 c99 c32}"},
    {"text  two\npass", "passes 1 {1: c32 c116 c119 c111}"},
    {"text\npass\n", "passes 1 {1:}"},
    {"key 0\nscan 0\nkey 255\nscan 255\n", "passes 1 {1: c0 s0 c255 s255}"},
    {"nomouse\nnomouse # twice is still before the first pass\nkey 27\n", "passes 1 nomouse {1: c27}"},
};

TEST(ScriptTest, ReadsEachCommand) {
    for (const GoodCase& c : kGood) {
        SCOPED_TRACE(c.script);
        const fake::ParseResult r = fake::ParseScript(c.script);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Describe(r.script), c.parsed);
    }
}

struct BadCase {
    const char* script;
    const char* error;
};

const BadCase kBad[] = {
    {"jump\n", "line 1: unknown command \"jump\""},
    {"Key 1\n", "line 1: unknown command \"Key\""},
    {"key 1\n\n# note\nfoo 2\n", "line 4: unknown command \"foo\""},
    {"pass\nnomouse\n", "line 2: nomouse must come before the first pass"},
    {"nomouse now\n", "line 1: nomouse takes no arguments"},
    {"key\n", "line 1: key takes one code"},
    {"key 1 2\n", "line 1: key takes one code"},
    {"key 256\n", "line 1: a code must be a number from 0 to 255"},
    {"key -1\n", "line 1: a code must be a number from 0 to 255"},
    {"key 0x1B\n", "line 1: a code must be a number from 0 to 255"},
    {"scan 300\n", "line 1: a code must be a number from 0 to 255"},
    {"scan\n", "line 1: scan takes one code"},
    {"mouse 1\n", "line 1: mouse takes X Y [BUTTONS]"},
    {"mouse 1 2 3 4\n", "line 1: mouse takes X Y [BUTTONS]"},
    {"mouse 40000 0\n", "line 1: mouse position must be a number from -32768 to 32767"},
    {"mouse 0 y\n", "line 1: mouse position must be a number from -32768 to 32767"},
    {"mouse 0 0 -1\n", "line 1: mouse buttons must be a number from 0 to 65535"},
    {"mouse 0 0 65536\n", "line 1: mouse buttons must be a number from 0 to 65535"},
    {"break 1\n", "line 1: break takes no arguments"},
    {"shot\n", "line 1: shot takes one plain file name"},
    {"shot a/b\n", "line 1: shot takes one plain file name"},
    {"shot ..\n", "line 1: shot takes one plain file name"},
    {"shot a b\n", "line 1: shot takes one plain file name"},
    {"pass 0\n", "line 1: a pass count must be a number from 1 to 100000000"},
    {"pass x\n", "line 1: a pass count must be a number from 1 to 100000000"},
    {"pass 1 2\n", "line 1: pass takes at most one count"},
    {"pass 100000000\npass\n", "line 2: too many passes"},
};

TEST(ScriptTest, RefusesMalformedLinesNamingTheLine) {
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.script);
        const fake::ParseResult r = fake::ParseScript(c.script);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

}  // namespace
