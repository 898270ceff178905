#include "formats/bps_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "formats/crc32.h"

namespace bps {

namespace {

constexpr std::string_view kProblemNames[] = {"",           "not-a-patch",  "truncated",    "patch-checksum",
                                              "bad-number", "out-of-range", "size-mismatch"};

uint32_t Get32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads a number from [at, end); kTruncated when it runs past end.
Problem GetNumber(std::span<const uint8_t> b, size_t& at, size_t end, uint64_t& value) {
    uint64_t data = 0, shift = 1;
    for (;;) {
        if (at >= end) return Problem::kTruncated;
        const uint8_t x = b[at++];
        data += (x & 0x7F) * shift;
        if (x & 0x80) break;
        if (shift >= (uint64_t{1} << 56)) return Problem::kBadNumber;
        shift <<= 7;
        data += shift;
    }
    value = data;
    return Problem::kNone;
}

}  // namespace

std::string_view ProblemName(Problem problem) { return kProblemNames[static_cast<size_t>(problem)]; }

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
    for (;;) {
        const uint8_t x = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --value;
    }
}

Patch Read(std::span<const uint8_t> b) {
    Patch p;
    size_t at = 0;
    auto fail = [&](Problem problem) {
        p.problem = problem;
        p.problemAt = at;
        return p;
    };
    if (b.size() < kMagic.size() || std::memcmp(b.data(), kMagic.data(), kMagic.size()) != 0) {
        return fail(Problem::kNotAPatch);
    }
    at = kMagic.size();
    if (b.size() < kMagic.size() + 3 + kFooterSize) return fail(Problem::kTruncated);
    const size_t end = b.size() - kFooterSize;
    p.sourceCrc = Get32(b, end);
    p.targetCrc = Get32(b, end + 4);
    p.patchCrc = Get32(b, end + 8);
    if (patchfile::Crc32(b.first(b.size() - 4)) != p.patchCrc) {
        at = end + 8;
        return fail(Problem::kPatchChecksum);
    }
    uint64_t metadataSize = 0;
    for (uint64_t* field : {&p.sourceSize, &p.targetSize, &metadataSize}) {
        const size_t numberAt = at;
        if (Problem problem = GetNumber(b, at, end, *field); problem != Problem::kNone) return fail(problem);
        if (*field > kLargestFile) {
            at = numberAt;
            return fail(Problem::kOutOfRange);
        }
    }
    if (metadataSize > end - at) return fail(Problem::kTruncated);
    p.metadata.assign(reinterpret_cast<const char*>(b.data() + at), static_cast<size_t>(metadataSize));
    at += static_cast<size_t>(metadataSize);

    uint64_t output = 0;
    int64_t sourcePointer = 0, targetPointer = 0;
    constexpr uint64_t kLargestMove = kLargestFile;
    while (at < end) {
        const size_t stepAt = at;
        uint64_t data = 0;
        if (Problem problem = GetNumber(b, at, end, data); problem != Problem::kNone) return fail(problem);
        Step s;
        s.action = static_cast<Action>(data & 3);
        s.length = (data >> 2) + 1;
        auto outOfRange = [&] {
            at = stepAt;
            return fail(Problem::kOutOfRange);
        };
        if (s.length > p.targetSize - output) return outOfRange();
        switch (s.action) {
            case Action::kSourceRead:
                if (output + s.length > p.sourceSize) return outOfRange();
                s.from = output;
                break;
            case Action::kTargetRead:
                if (s.length > end - at) return fail(Problem::kTruncated);
                s.dataAt = at;
                at += static_cast<size_t>(s.length);
                break;
            case Action::kSourceCopy:
            case Action::kTargetCopy: {
                uint64_t move = 0;
                if (Problem problem = GetNumber(b, at, end, move); problem != Problem::kNone) return fail(problem);
                if ((move >> 1) > kLargestMove) return outOfRange();
                const int64_t d = (move & 1) ? -static_cast<int64_t>(move >> 1) : static_cast<int64_t>(move >> 1);
                const bool source = s.action == Action::kSourceCopy;
                int64_t& pointer = source ? sourcePointer : targetPointer;
                pointer += d;
                // A target copy begins inside what is built; it may then run
                // on into its own output.
                const uint64_t limit = source ? p.sourceSize : output;
                if (pointer < 0 || static_cast<uint64_t>(pointer) >= limit ||
                    (source && s.length > p.sourceSize - static_cast<uint64_t>(pointer))) {
                    return outOfRange();
                }
                s.from = static_cast<uint64_t>(pointer);
                pointer += static_cast<int64_t>(s.length);
                break;
            }
        }
        ++p.counts[static_cast<size_t>(s.action)];
        output += s.length;
        p.steps.push_back(s);
    }
    if (output != p.targetSize) return fail(Problem::kSizeMismatch);
    return p;
}

std::vector<uint8_t> Apply(const Patch& p, std::span<const uint8_t> bytes, std::span<const uint8_t> source) {
    std::vector<uint8_t> out(static_cast<size_t>(p.targetSize));
    uint64_t output = 0;
    auto sourceByte = [&](uint64_t at) -> uint8_t { return at < source.size() ? source[static_cast<size_t>(at)] : 0; };
    for (const Step& s : p.steps) {
        uint8_t* to = out.data() + static_cast<size_t>(output);
        const size_t length = static_cast<size_t>(s.length);
        switch (s.action) {
            case Action::kSourceRead:
            case Action::kSourceCopy:
                if (s.from + s.length <= source.size()) {
                    std::memcpy(to, source.data() + static_cast<size_t>(s.from), length);
                } else {
                    for (size_t k = 0; k < length; ++k) to[k] = sourceByte(s.from + k);
                }
                break;
            case Action::kTargetRead:
                std::memcpy(to, bytes.data() + s.dataAt, length);
                break;
            case Action::kTargetCopy:
                // Byte by byte: the copy may read what it has just written.
                for (size_t k = 0; k < length; ++k) to[k] = out[static_cast<size_t>(s.from) + k];
                break;
        }
        output += s.length;
    }
    return out;
}

// ---- writing

namespace {

size_t NumberSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v = (v >> 7) - 1;
        ++n;
    }
    return n;
}

size_t ActionSize(Action a, uint64_t length) { return NumberSize(((length - 1) << 2) | static_cast<uint64_t>(a)); }

size_t MoveSize(int64_t d) {
    return NumberSize(d < 0 ? (static_cast<uint64_t>(-d) << 1) | 1 : static_cast<uint64_t>(d) << 1);
}

// Bytes equal at a and b, at most n.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
        i += 8;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

constexpr size_t kGroup = 4;         // bytes hashed
constexpr int kDepth = 48;           // chain entries looked at per position and file
constexpr size_t kLong = 256;        // a match this long is taken at once
constexpr size_t kWindow = 1 << 16;  // positions the parse weighs together
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Hash chains over the 4-byte groups of one file.
class Chains {
  public:
    Chains(std::span<const uint8_t> data, int bits) : data_(data), bits_(bits), head_(size_t{1} << bits, kNone) {
        prev_.resize(data.size() >= kGroup ? data.size() - kGroup + 1 : 0);
    }
    uint32_t HashAt(size_t pos) const { return Hash(data_.data() + pos); }
    uint32_t Hash(const uint8_t* p) const {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return (v * 2654435761u) >> (32 - bits_);
    }
    void Insert(size_t pos) {
        if (pos >= prev_.size()) return;
        const uint32_t h = HashAt(pos);
        prev_[pos] = head_[h];
        head_[h] = static_cast<uint32_t>(pos);
    }
    uint32_t First(uint32_t hash) const { return head_[hash]; }
    uint32_t Next(uint32_t pos) const { return prev_[pos]; }

  private:
    std::span<const uint8_t> data_;
    int bits_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> prev_;
};

struct Op {
    Action action;
    uint64_t length;
    uint64_t from;  // source or target position of a copy; output position of a read
};

// The state the parse reaches a position in: what it cost, how it got
// there, and the encoder's state there.
struct Node {
    uint64_t cost = std::numeric_limits<uint64_t>::max();
    uint32_t back = 0;  // the position it came from, within the window
    Action action = Action::kTargetRead;
    uint64_t from = 0;
    uint64_t literals = 0;  // the TargetRead run it stands in
    int64_t sourcePointer = 0;
    int64_t targetPointer = 0;
};

struct Candidate {
    Action action;
    uint64_t from;
    size_t length;
    size_t moveCost;
};

class Parser {
  public:
    Parser(std::span<const uint8_t> source, std::span<const uint8_t> target)
        : source_(source),
          target_(target),
          sourceChains_(source, Bits(source.size())),
          targetChains_(target, Bits(target.size())),
          nodes_(std::min(kWindow, target.size()) + 1) {
        for (size_t i = 0; i + kGroup <= source.size(); ++i) sourceChains_.Insert(i);
    }

    std::vector<Op> Run() {
        Node state;
        state.cost = 0;
        size_t start = 0;
        while (start < target_.size()) start = Window(start, state);
        return std::move(ops_);
    }

  private:
    static int Bits(size_t n) { return std::clamp(static_cast<int>(std::bit_width(n)), 10, 22); }

    // Parses from `start` (reached in `state`) to the window's end or a long
    // match; returns where the next window begins, with its state.
    size_t Window(size_t start, Node& state) {
        const size_t end = std::min(target_.size(), start + kWindow);
        const size_t span = end - start;
        std::fill_n(nodes_.begin(), span + 1, Node{});
        nodes_[0] = state;
        nodes_[0].cost = 0;
        for (size_t i = 0; i < span; ++i) {
            const size_t pos = start + i;
            const Node& n = nodes_[i];
            Gather(pos, n);
            size_t longest = 0;
            const Candidate* best = nullptr;
            for (const Candidate& c : candidates_) {
                if (c.length > longest || (c.length == longest && best && c.moveCost < best->moveCost)) {
                    longest = c.length;
                    best = &c;
                }
            }
            if (longest >= kLong) {
                // Taken at once: the positions it covers are not weighed.
                const Candidate jump = *best;
                Trace(start, i);
                state = After(nodes_[i], jump.action, jump.from, jump.length);
                Emit(jump.action, jump.from, jump.length, pos);
                for (size_t k = pos; k < pos + jump.length; ++k) targetChains_.Insert(k);
                return pos + jump.length;
            }
            Relax(i, n, end - pos);
            targetChains_.Insert(pos);
        }
        Trace(start, span);
        state = nodes_[span];
        return end;
    }

    // The copies that begin at `pos`, for the encoder's state in `n`.
    void Gather(size_t pos, const Node& n) {
        candidates_.clear();
        const size_t room = target_.size() - pos;
        const uint8_t* here = target_.data() + pos;
        if (pos < source_.size()) {
            const size_t len = MatchLength(source_.data() + pos, here, std::min(room, source_.size() - pos));
            if (len > 0) candidates_.push_back({Action::kSourceRead, pos, len, 0});
        }
        auto sourceAt = [&](uint64_t from) {
            if (from >= source_.size()) return;
            const size_t len = MatchLength(source_.data() + from, here,
                                           static_cast<size_t>(std::min<uint64_t>(room, source_.size() - from)));
            if (len >= 2) {
                candidates_.push_back(
                    {Action::kSourceCopy, from, len, MoveSize(static_cast<int64_t>(from) - n.sourcePointer)});
            }
        };
        auto targetAt = [&](uint64_t from) {
            if (from >= pos) return;
            const size_t len = MatchLength(target_.data() + from, here, room);
            if (len >= 2) {
                candidates_.push_back(
                    {Action::kTargetCopy, from, len, MoveSize(static_cast<int64_t>(from) - n.targetPointer)});
            }
        };
        if (n.sourcePointer >= 0) sourceAt(static_cast<uint64_t>(n.sourcePointer));
        if (n.targetPointer >= 0) targetAt(static_cast<uint64_t>(n.targetPointer));
        if (room < kGroup) return;
        if (source_.size() >= kGroup) {
            uint32_t p = sourceChains_.First(sourceChains_.Hash(here));
            for (int d = 0; d < kDepth && p != kNone; ++d, p = sourceChains_.Next(p)) {
                if (std::memcmp(source_.data() + p, here, kGroup) == 0) sourceAt(p);
            }
        }
        uint32_t p = targetChains_.First(targetChains_.Hash(here));
        for (int d = 0; d < kDepth && p != kNone; ++d, p = targetChains_.Next(p)) {
            if (std::memcmp(target_.data() + p, here, kGroup) == 0) targetAt(p);
        }
    }

    static Node After(const Node& n, Action a, uint64_t from, uint64_t length) {
        Node next = n;
        next.action = a;
        next.from = from;
        next.literals = 0;
        if (a == Action::kSourceCopy) next.sourcePointer = static_cast<int64_t>(from + length);
        if (a == Action::kTargetCopy) next.targetPointer = static_cast<int64_t>(from + length);
        return next;
    }

    void Offer(size_t to, const Node& next, uint64_t cost, size_t back) {
        Node& t = nodes_[to];
        if (cost < t.cost) {
            t = next;
            t.cost = cost;
            t.back = static_cast<uint32_t>(back);
        }
    }

    // Every way on from position i of the window (`room` positions left in it).
    void Relax(size_t i, const Node& n, size_t room) {
        // One more byte of the TargetRead run.
        {
            Node next = n;
            next.action = Action::kTargetRead;
            next.from = 0;
            const uint64_t run = n.action == Action::kTargetRead ? n.literals : 0;
            next.literals = run + 1;
            const size_t grow =
                ActionSize(Action::kTargetRead, run + 1) - (run ? ActionSize(Action::kTargetRead, run) : 0);
            Offer(i + 1, next, n.cost + 1 + grow, i);
        }
        // The copies, cheapest move first: each length goes to the cheapest
        // copy that reaches it.
        std::sort(candidates_.begin(), candidates_.end(),
                  [](const Candidate& a, const Candidate& b) { return a.moveCost < b.moveCost; });
        size_t covered = 1;
        for (const Candidate& c : candidates_) {
            const size_t length = std::min(c.length, room);
            if (length <= covered) continue;
            for (size_t len = covered + 1; len <= length; ++len) {
                const uint64_t cost = n.cost + ActionSize(c.action, len) + c.moveCost;
                Offer(i + len, After(n, c.action, c.from, len), cost, i);
            }
            covered = length;
        }
    }

    // Follows the best path back from node `to` to the window's start and
    // hands its actions on in order.
    void Trace(size_t start, size_t to) {
        path_.clear();
        for (size_t i = to; i > 0; i = nodes_[i].back) path_.push_back(i);
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            const Node& n = nodes_[*it];
            const size_t from = n.back;
            Emit(n.action, n.from, *it - from, start + from);
        }
    }

    void Emit(Action a, uint64_t from, uint64_t length, uint64_t at) {
        if (a == Action::kTargetRead && !ops_.empty() && ops_.back().action == Action::kTargetRead) {
            ops_.back().length += length;
            return;
        }
        if (!ops_.empty() && ops_.back().action == a && a != Action::kTargetRead) {
            // A copy cut at a window's end goes on where it stopped.
            Op& last = ops_.back();
            const uint64_t next = last.from + last.length;
            if (next == (a == Action::kSourceRead ? at : from)) {
                last.length += length;
                return;
            }
        }
        ops_.push_back({a, length, a == Action::kTargetRead || a == Action::kSourceRead ? at : from});
    }

    std::span<const uint8_t> source_, target_;
    Chains sourceChains_, targetChains_;
    std::vector<Node> nodes_;
    std::vector<Candidate> candidates_;
    std::vector<size_t> path_;
    std::vector<Op> ops_;
};

}  // namespace

std::vector<uint8_t> Write(std::span<const uint8_t> source, std::span<const uint8_t> target,
                           std::string_view metadata) {
    std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
    PutNumber(out, source.size());
    PutNumber(out, target.size());
    PutNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
    std::vector<Op> ops = Parser(source, target).Run();
    int64_t sourcePointer = 0, targetPointer = 0;
    for (const Op& op : ops) {
        PutNumber(out, ((op.length - 1) << 2) | static_cast<uint64_t>(op.action));
        if (op.action == Action::kTargetRead) {
            out.insert(out.end(), target.begin() + static_cast<ptrdiff_t>(op.from),
                       target.begin() + static_cast<ptrdiff_t>(op.from + op.length));
        } else if (op.action == Action::kSourceCopy || op.action == Action::kTargetCopy) {
            int64_t& pointer = op.action == Action::kSourceCopy ? sourcePointer : targetPointer;
            const int64_t d = static_cast<int64_t>(op.from) - pointer;
            PutNumber(out, d < 0 ? (static_cast<uint64_t>(-d) << 1) | 1 : static_cast<uint64_t>(d) << 1);
            pointer = static_cast<int64_t>(op.from + op.length);
        }
    }
    Put32(out, patchfile::Crc32(source));
    Put32(out, patchfile::Crc32(target));
    Put32(out, patchfile::Crc32(out));
    return out;
}

}  // namespace bps
