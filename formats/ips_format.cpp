#include "formats/ips_format.h"

#include <algorithm>

namespace ips {

namespace {

constexpr std::string_view kProblemNames[] = {"", "not-a-patch", "truncated", "trailing-bytes"};

uint32_t Get(std::span<const uint8_t> b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

void Put(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Begins(std::span<const uint8_t> b, size_t at, std::string_view text) {
    return b.size() >= at + text.size() && std::equal(text.begin(), text.end(), b.begin() + static_cast<ptrdiff_t>(at),
                                                      [](char c, uint8_t x) { return static_cast<uint8_t>(c) == x; });
}

// A run of one byte is worth an RLE record (8 bytes) when it is longer than
// the data bytes it saves plus the header of the data record that has to
// follow it.
constexpr size_t kRunWorthIt = 14;

// Data records for bytes[from, to), which lie at offset base + index. A
// record that would begin at 0x454F46 begins a byte earlier (index from - 1
// must then exist).
void AddData(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, size_t base, size_t from, size_t to) {
    while (from < to) {
        if (base + from == kEndOffset) --from;
        const size_t n = std::min<size_t>(to - from, kMostPerRecord);
        Put(out, static_cast<uint32_t>(base + from), 3);
        Put(out, static_cast<uint32_t>(n), 2);
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(from),
                   bytes.begin() + static_cast<ptrdiff_t>(from + n));
        from += n;
    }
}

// RLE records for bytes[from, to), all equal.
void AddRun(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, size_t base, size_t from, size_t to) {
    while (from < to) {
        if (base + from == kEndOffset) {
            // The run's first byte goes into a data record with the byte before.
            AddData(out, bytes, base, from, from + 1);
            ++from;
            continue;
        }
        const size_t n = std::min<size_t>(to - from, kMostPerRecord);
        Put(out, static_cast<uint32_t>(base + from), 3);
        Put(out, 0, 2);
        Put(out, static_cast<uint32_t>(n), 2);
        out.push_back(bytes[from]);
        from += n;
    }
}

}  // namespace

std::string_view ProblemName(Problem problem) { return kProblemNames[static_cast<size_t>(problem)]; }

Patch Read(std::span<const uint8_t> b) {
    Patch p;
    if (!Begins(b, 0, kMagic)) {
        p.problem = Problem::kNotAPatch;
        return p;
    }
    size_t at = kMagic.size();
    auto fail = [&](Problem problem, size_t where) {
        p.problem = problem;
        p.problemAt = where;
        return p;
    };
    for (;;) {
        if (b.size() < at + 3) return fail(Problem::kTruncated, at);
        if (Begins(b, at, kEnd)) break;
        Record r;
        r.offset = Get(b, at, 3);
        if (b.size() < at + 5) return fail(Problem::kTruncated, at);
        uint32_t length = Get(b, at + 3, 2);
        if (length == 0) {
            if (b.size() < at + 8) return fail(Problem::kTruncated, at);
            r.rle = true;
            r.length = Get(b, at + 5, 2);
            r.value = b[at + 7];
            at += 8;
        } else {
            if (b.size() < at + 5 + length) return fail(Problem::kTruncated, at);
            r.length = length;
            r.dataAt = at + 5;
            at += 5 + length;
        }
        p.dataBytes += r.length;
        p.records.push_back(r);
    }
    at += kEnd.size();
    if (b.size() == at + 3) {
        p.truncateTo = Get(b, at, 3);
    } else if (b.size() != at) {
        return fail(Problem::kTrailingBytes, at);
    }
    return p;
}

std::vector<uint8_t> Apply(const Patch& patch, std::span<const uint8_t> bytes, std::span<const uint8_t> source) {
    std::vector<uint8_t> out(source.begin(), source.end());
    for (const Record& r : patch.records) {
        if (r.length == 0) continue;  // an RLE record of count 0 writes nothing and grows nothing
        const size_t end = size_t{r.offset} + r.length;
        if (out.size() < end) out.resize(end, 0);
        auto to = out.begin() + r.offset;
        if (r.rle) {
            std::fill_n(to, r.length, r.value);
        } else {
            std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(r.dataAt), r.length, to);
        }
    }
    if (patch.truncateTo && out.size() > *patch.truncateTo) out.resize(*patch.truncateTo);
    return out;
}

void AddRecords(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, size_t base, size_t from) {
    size_t dataFrom = from;
    size_t i = from;
    const size_t to = bytes.size();
    while (i < to) {
        size_t k = i + 1;
        while (k < to && bytes[k] == bytes[i]) ++k;
        const bool edge = i == from || k == to;
        if (k - i >= (edge ? kRunWorthIt - 5 : kRunWorthIt)) {
            AddData(out, bytes, base, dataFrom, i);
            AddRun(out, bytes, base, i, k);
            dataFrom = k;
        }
        i = k;
    }
    AddData(out, bytes, base, dataFrom, to);
}

Written Write(std::span<const uint8_t> original, std::span<const uint8_t> modified) {
    Written w;
    const size_t common = std::min(original.size(), modified.size());
    // Every byte past the original's end is written; inside it, the bytes
    // that differ, with gaps of fewer than 5 equal bytes (a record's header)
    // taken in.
    size_t last = modified.size();  // the last byte that has to be written, + 1
    if (modified.size() <= original.size()) {
        last = common;
        while (last > 0 && original[last - 1] == modified[last - 1]) --last;
    }
    if (last > kReach) {
        w.refusal = "changes byte " + std::to_string(last - 1) + ", beyond IPS's reach (offsets up to 16777215)";
        return w;
    }
    if (modified.size() < original.size() && modified.size() >= kReach) {
        w.refusal = "is " + std::to_string(modified.size()) +
                    " bytes; IPS cuts a file only to a size below 16 MiB (16777216 bytes)";
        return w;
    }
    w.bytes.assign(kMagic.begin(), kMagic.end());
    size_t i = 0;
    while (i < last) {
        while (i < common && i < last && original[i] == modified[i]) ++i;
        if (i >= last) break;
        size_t start = i;
        size_t end = i;  // end of the changed bytes so far
        while (end < last) {
            if (end >= common || original[end] != modified[end]) {
                ++end;
                continue;
            }
            size_t gap = end;
            while (gap < common && gap < last && original[gap] == modified[gap] && gap - end < 5) ++gap;
            if (gap - end >= 5 || gap >= last) break;
            end = gap;
        }
        AddRecords(w.bytes, modified.first(end), 0, start);
        i = end;
    }
    w.bytes.insert(w.bytes.end(), kEnd.begin(), kEnd.end());
    if (modified.size() < original.size()) Put(w.bytes, static_cast<uint32_t>(modified.size()), 3);
    return w;
}

}  // namespace ips
