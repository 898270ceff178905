// Every file operation of a standard QUORVELT and MERVANTO run failed in
// turn: the 1st, then the 2nd, ... until a run ends without meeting the
// injected failure. Each run happens in a forked child of the test.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "patcher/quorvelt.h"
#include "runtime/files.h"
#include "tests/hardening/fixtures.h"
#include "tests/hardening/stop_probe.h"
#include "tests/support/run_process.h"
#include "tileconv/mervanto.h"

namespace {

using hardening::Chunk;
using hardening::Pattern;
using testsupport::IsRunErrorReport;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using hardening::Failure;
using hardening::kFailures;

// --- QUORVELT ---------------------------------------------------------------

// One step of a QUORVELT run as the patch format prescribes it: a file
// operation (with the bytes it writes into the binary file, if any) or a
// printed line.
struct Step {
    bool isLine = false;
    std::string line;      // for a line
    bool isOpen = false;   // an open that the program tests itself
    std::string openName;  // the argument it reports
    long writeAt = -1;     // for a write to the binary file
    std::string bytes;
};

struct Session {
    std::string binary;
    std::string patch;
    std::vector<Step> steps;
};

// A binary file of 3000 bytes and three chunks: one inside the file, one
// that needs 4000 bytes of padding (two blocks) and has 2500 bytes of data
// (two blocks), and one that starts right at the new end.
Session StandardPatchSession() {
    Session s;
    s.binary = Pattern(3000, 5);
    const std::string a = Pattern(50, 6), b = Pattern(2500, 7), c = Pattern(10, 8);
    s.patch = hardening::PatchHeader() + Chunk(100, a) + Chunk(7000, b) + Chunk(9500, c);

    auto op = [&s] { s.steps.push_back(Step{}); };
    auto line = [&s](const std::string& text) {
        Step st;
        st.isLine = true;
        st.line = text;
        s.steps.push_back(st);
    };
    auto open = [&s](const std::string& name) {
        Step st;
        st.isOpen = true;
        st.openName = name;
        s.steps.push_back(st);
    };
    auto write = [&s](long at, const std::string& bytes) {
        Step st;
        st.writeAt = at;
        st.bytes = bytes;
        s.steps.push_back(st);
    };
    // The patch file is read through a buffer far larger than it: one read
    // brings all of it, one more finds its end. The binary file's size is
    // asked once; every block is written at its position, with no seek.
    open("bin.dat");
    open("patch.qp");
    op();  // the whole patch file
    op();  // size of the binary file
    line("");
    line("QUORVELT v1.0 - binary file patcher");
    line("");
    line("Patching bin.dat");

    line("Patching from 0x00000064 to 0x00000095 (50bytes)");
    write(100, a);

    line("Padding 4000bytes");
    write(3000, std::string(2048, '\0'));
    write(5048, std::string(1952, '\0'));
    line("Patching from 0x00001B58 to 0x0000251B (2500bytes)");
    write(7000, b.substr(0, 2048));
    write(9048, b.substr(2048));

    line("Patching from 0x0000251C to 0x00002525 (10bytes)");
    write(9500, c);

    op();  // the end of the patch file
    op();  // close the patch file
    op();  // close the binary file
    return s;
}

struct Outcome {
    std::string out;
    std::string binary;
    int code = 0;
    bool report = false;  // out ends with a report for `code`
};

// What a run gives when file operation n fails (0: none fails).
Outcome Expect(const Session& s, long n, int number) {
    Outcome o;
    o.binary = s.binary;
    long ops = 0;
    for (const Step& st : s.steps) {
        if (st.isLine) {
            o.out += st.line + "\r\n";
            continue;
        }
        if (++ops == n) {
            if (st.isOpen) {
                o.out += "Error opening " + st.openName + "\r\n";
                o.code = 2;
            } else {
                o.code = number;
                o.report = true;
            }
            return o;
        }
        if (st.writeAt >= 0) {
            if (o.binary.size() < static_cast<size_t>(st.writeAt) + st.bytes.size()) {
                o.binary.resize(static_cast<size_t>(st.writeAt) + st.bytes.size(), '\0');
            }
            o.binary.replace(static_cast<size_t>(st.writeAt), st.bytes.size(), st.bytes);
        }
    }
    return o;
}

long OperationCount(const Session& s) {
    long n = 0;
    for (const Step& st : s.steps) n += st.isLine ? 0 : 1;
    return n;
}

ProcessResult RunQuorveltFailing(const TempDir& dir, long n, int err) {
    return testsupport::RunInChild(
        [n, err] {
            hardening::ReportOperationsAtExit();
            rt::InjectFailure(n, err);
            std::string a0 = "QUORVELT", a1 = "bin.dat", a2 = "patch.qp";
            char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
            return patcher::RunQuorvelt(3, argv);
        },
        dir.path());
}

TEST(QuorveltFaults, EveryFileOperationFailedInTurn) {
    const Session session = StandardPatchSession();
    const long total = OperationCount(session);
    for (const Failure& failure : kFailures) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << n << ", errno " << failure.err);
            ASSERT_LE(n, total + 1) << "the run never completed";
            TempDir dir;
            WriteFile(dir.File("bin.dat"), session.binary);
            WriteFile(dir.File("patch.qp"), session.patch);
            const ProcessResult r = RunQuorveltFailing(dir, n, failure.err);
            const std::optional<long> ops = hardening::OperationsAtExit(r.err);
            ASSERT_TRUE(r.exited && ops.has_value()) << r.err;

            const Outcome want = Expect(session, n, failure.number);
            EXPECT_EQ(r.exitCode, want.code);
            if (want.report) {
                ASSERT_GE(r.out.size(), want.out.size());
                EXPECT_EQ(r.out.substr(0, want.out.size()), want.out);
                EXPECT_TRUE(IsRunErrorReport(r.out.substr(want.out.size()), failure.number)) << r.out;
            } else {
                EXPECT_EQ(r.out, want.out);
            }
            // Exactly the writes before the failing operation reached the file.
            EXPECT_TRUE(ReadFile(dir.File("bin.dat")) == want.binary);
            EXPECT_EQ(ReadFile(dir.File("patch.qp")), session.patch);
            if (n > total) {
                EXPECT_EQ(*ops, total) << "the run took other operations than the format prescribes";
                break;
            }
            // The program stopped at the failure: no operation after it.
            EXPECT_EQ(*ops, n);
        }
    }
}

// --- MERVANTO ---------------------------------------------------------------

// 500 tiles: the text (about 80 KB) passes the output buffer, so text is
// written out while the run goes on as well as at the close.
TEST(MervantoFaults, EveryFileOperationFailedInTurn) {
    const std::string tiles = Pattern(500 * 32, 9);
    const std::string full = hardening::TileText("tiles.sms", tiles);
    const std::string old = "an older output file\r\n";
    for (const Failure& failure : kFailures) {
        size_t lastLength = 0;
        bool created = false;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << n << ", errno " << failure.err);
            ASSERT_LE(n, 10000) << "the run never completed";
            TempDir dir;
            WriteFile(dir.File("tiles.sms"), tiles);
            WriteFile(dir.File("out.s"), old);
            const ProcessResult r = testsupport::RunInChild(
                [n, err = failure.err] {
                    hardening::ReportOperationsAtExit();
                    rt::InjectFailure(n, err);
                    std::string a0 = "MERVANTO", a1 = "500", a2 = "tiles.sms", a3 = "out.s";
                    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
                    return tileconv::RunMervanto(4, argv);
                },
                dir.path());
            const std::optional<long> ops = hardening::OperationsAtExit(r.err);
            ASSERT_TRUE(r.exited && ops.has_value()) << r.err;
            const std::string out = ReadFile(dir.File("out.s")).value_or("<missing>");
            EXPECT_EQ(ReadFile(dir.File("tiles.sms")), tiles);

            if (*ops < n) {  // the failure was not met: a complete run
                EXPECT_EQ(r.exitCode, 0);
                EXPECT_EQ(r.out, "");
                EXPECT_TRUE(out == full);
                EXPECT_GT(n, 3);
                break;
            }
            EXPECT_EQ(*ops, n) << "operations ran after the failure";
            EXPECT_EQ(r.exitCode, failure.number);
            EXPECT_TRUE(IsRunErrorReport(r.out, failure.number)) << r.out;
            // Until the output is created the old file stays; from then on
            // the file holds a growing beginning of the text.
            if (out == old && !created) continue;
            created = true;
            EXPECT_LE(out.size(), full.size());
            EXPECT_TRUE(full.compare(0, out.size(), out) == 0) << "not the beginning of the text";
            EXPECT_GE(out.size(), lastLength) << "less text than after an earlier failure";
            lastLength = out.size();
        }
        EXPECT_TRUE(created);
    }
}

}  // namespace
