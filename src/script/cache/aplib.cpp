#include "script/cache/aplib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- Decoder ---------------------------------------------------------------------------------

class TBitReader {
  public:
    TBitReader(const uint8_t* in, size_t size) : In(in), Size(size) {}

    // Each read reports false once the input is used up; the value is then meaningless.
    bool Byte(uint32_t& value) {
        if (Pos >= Size) return false;
        value = In[Pos++];
        return true;
    }
    bool Bit(uint32_t& bit) {
        if (BitsLeft == 0) {
            if (Pos >= Size) return false;
            Tag = In[Pos++];
            BitsLeft = 8;
        }
        --BitsLeft;
        bit = (Tag >> BitsLeft) & 1;
        return true;
    }
    bool Bits(int count, uint32_t& value) {
        value = 0;
        for (uint32_t bit; count-- > 0; value = value << 1 | bit)
            if (!Bit(bit)) return false;
        return true;
    }
    // Values above 2^31 mean damage: no valid stream codes a length or offset that large.
    bool Gamma(uint32_t& value) {
        value = 1;
        uint32_t bit, more;
        do {
            if (value >= 0x40000000u || !Bit(bit)) return false;
            value = value << 1 | bit;
            if (!Bit(more)) return false;
        } while (more);
        return true;
    }

  private:
    const uint8_t* In;
    size_t Size, Pos = 0;
    uint32_t Tag = 0;
    int BitsLeft = 0;
};

// The output: grows in doubling steps up to the declared size, so a false size costs nothing.
class TOutput {
  public:
    TOutput(std::string& out, size_t limit) : Out(out), Limit(limit) { Out.clear(); }
    ~TOutput() { Out.resize(Pos); }

    size_t Position() const { return Pos; }
    uint8_t Back(size_t offset) const { return uint8_t(Out[Pos - offset]); }
    bool Full() const { return Pos >= Limit; }
    void Put(uint8_t byte) {
        Reserve(1);
        Out[Pos++] = char(byte);
    }
    // Copies `length` bytes from `offset` back (1 <= offset <= Position()), one by one so that an
    // overlapping copy repeats the data; cut at the limit.
    void Copy(size_t offset, size_t length) {
        length = std::min(length, Limit - Pos);
        Reserve(length);
        char* p = Out.data() + Pos;
        const char* from = p - offset;
        for (size_t i = 0; i < length; ++i)
            p[i] = from[i];
        Pos += length;
    }

  private:
    void Reserve(size_t count) {
        if (Pos + count <= Out.size()) return;
        Out.resize(std::min(Limit, std::max({Pos + count, Out.size() * 2, size_t(65536)})));
    }

    std::string& Out;
    size_t Limit, Pos = 0;
};

// ---- Encoder ---------------------------------------------------------------------------------

class TBitWriter {
  public:
    explicit TBitWriter(std::string& out) : Out(out) {}

    void Bit(uint32_t bit) {
        if (BitsLeft == 0) {
            TagPos = Out.size();
            Out.push_back(0);
            BitsLeft = 8;
        }
        --BitsLeft;
        if (bit) Out[TagPos] = char(uint8_t(Out[TagPos]) | 1u << BitsLeft);
    }
    void Bits(uint32_t value, int count) {
        while (count-- > 0)
            Bit((value >> count) & 1);
    }
    void Byte(uint32_t value) { Out.push_back(char(value)); }
    void Gamma(uint32_t value) {
        for (int i = std::bit_width(value) - 2; i >= 0; --i) {
            Bit((value >> i) & 1);
            Bit(i > 0);
        }
    }

  private:
    std::string& Out;
    size_t TagPos = 0;
    int BitsLeft = 0; // bits still free in the tag byte at TagPos
};

int GammaBits(uint32_t value) {
    return 2 * (std::bit_width(value) - 1);
}

// What the decoder adds to the coded length of a normal match at this offset.
uint32_t LengthBonus(uint32_t offset) {
    return (offset >= 32000) + (offset >= 1280) + (offset < 128 ? 2 : 0);
}

enum TTokenKind : uint8_t { kLiteral, kSingle, kShort, kRepeat, kNormal };

// The shortest normal match the decoder's length bonus leaves codable at this offset.
uint32_t NormalMinimum(uint32_t offset) {
    return offset < 128 ? 4 : offset < 1280 ? 2 : offset < 32000 ? 3 : 4;
}

// Optimal parsing, window by window: every position is reached by its cheapest sequence of tokens
// (in bits) from the window's start, with the coder state (last offset, previous token a match) of
// that cheapest arrival; the tokens are then read back from the window's end.
class TEncoder {
  public:
    TEncoder(const uint8_t* in, uint32_t size)
        : In(in), Size(size), Head(65536, kNone), Prev(std::min<uint32_t>(size, kHistory)) {}

    std::string Run() {
        std::string out;
        out.reserve(Size + Size / 8 + 16);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(char(Size >> shift));
        TBitWriter w(out);
        w.Byte(In[0]);
        uint32_t lastOffset = 0;
        bool afterMatch = false;
        std::vector<TArrival> arrivals;
        std::vector<TArrival> path;
        for (uint32_t base = 1; base < Size;) {
            uint32_t end = base + std::min<uint32_t>(kWindow, Size - base);
            Parse(base, end, lastOffset, afterMatch, arrivals);
            path.clear();
            for (size_t at = size_t(end - base) * kArrivals; at != 0;) {
                const TArrival& t = arrivals[at];
                path.push_back(t);
                at = size_t(t.From & 0x0FFFFFFF) * kArrivals + (t.From >> 28);
            }
            for (auto t = path.rbegin(); t != path.rend(); ++t)
                Emit(w, base + (t->From & 0x0FFFFFFF), *t, afterMatch);
            lastOffset = arrivals[size_t(end - base) * kArrivals].LastOffset;
            base = end;
        }
        w.Bits(0b110, 3); // end marker: short match with offset 0
        w.Byte(0);
        return out;
    }

  private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kWindow = 1u << 18;  // positions parsed together
    static constexpr uint32_t kHistory = 1u << 20; // chain entries kept (offsets reachable)
    static constexpr int kMaxChain = 128;          // chain entries looked at per position
    static constexpr uint32_t kNiceLength = 64;    // a match this long is taken whole
    static constexpr int kArrivals = 4;            // coder states kept per position

    struct TArrival {
        uint32_t Cost = kNone; // bits from the window's start
        uint32_t From = 0;     // arrival index (bits 28-31) and window position the token starts at
        uint32_t Offset = 0, Length = 0;
        uint32_t LastOffset = 0; // coder state after the token
        TTokenKind Kind = kLiteral;
        bool AfterMatch = false;
    };
    struct TMatch {
        uint32_t Offset, Length;
    };

    uint32_t MatchLength(uint32_t p, uint32_t offset, uint32_t end) const {
        const uint8_t* a = In + p;
        const uint8_t* b = a - offset;
        uint32_t limit = end - p, n = 0;
        while (n < limit && a[n] == b[n])
            ++n;
        return n;
    }

    void InsertUpTo(uint32_t end) { // enters every position below `end` that has two bytes
        for (; Inserted < end && Inserted + 1 < Size; ++Inserted) {
            uint32_t key = In[Inserted] | uint32_t(In[Inserted + 1]) << 8;
            Prev[Inserted % kHistory] = Head[key];
            Head[key] = Inserted;
        }
    }

    // Matches at p ending before `end`, nearest first, each longer than the one before.
    void FindMatches(uint32_t p, uint32_t end, std::vector<TMatch>& matches) {
        matches.clear();
        if (p + 1 >= end) return;
        InsertUpTo(p);
        uint32_t key = In[p] | uint32_t(In[p + 1]) << 8, longest = 1;
        int chain = kMaxChain;
        for (uint32_t q = Head[key]; q != kNone && p - q < kHistory && chain-- > 0; q = Prev[q % kHistory]) {
            uint32_t offset = p - q;
            if (In[q + longest] != In[p + longest]) continue; // cannot be longer
            uint32_t length = MatchLength(p, offset, end);
            if (length <= longest) continue;
            longest = length;
            matches.push_back({offset, length});
            if (length >= kNiceLength || p + length >= end) break; // keeps p + longest inside
        }
    }

    // Keeps the kArrivals cheapest arrivals at a position with distinct coder states, cheapest first.
    static void Offer(TArrival* list, const TArrival& t) {
        int slot = kArrivals - 1;
        for (int k = 0; k < kArrivals; ++k)
            if (list[k].Cost != kNone && list[k].LastOffset == t.LastOffset &&
                list[k].AfterMatch == t.AfterMatch) {
                if (list[k].Cost <= t.Cost) return;
                slot = k;
                break;
            }
        if (list[slot].Cost <= t.Cost) return;
        while (slot > 0 && list[slot - 1].Cost > t.Cost) {
            list[slot] = list[slot - 1];
            --slot;
        }
        list[slot] = t;
    }

    void Parse(uint32_t base, uint32_t end, uint32_t lastOffset, bool afterMatch,
               std::vector<TArrival>& arr) {
        arr.assign(size_t(end - base + 1) * kArrivals, TArrival{});
        arr[0].Cost = 0;
        arr[0].LastOffset = lastOffset;
        arr[0].AfterMatch = afterMatch;
        std::vector<TMatch> matches;
        uint32_t skipUntil = base;
        for (uint32_t p = base; p < end; ++p) {
            if (p < skipUntil) continue;
            // One byte: a zero or a byte up to 15 back in 7 bits, else a literal in 9.
            uint32_t single = In[p] == 0 ? 0 : kNone;
            for (uint32_t k = 1; k <= 15 && k <= p && single == kNone; ++k)
                if (In[p - k] == In[p]) single = k;
            FindMatches(p, end, matches);
            uint32_t longest = matches.empty() ? 0 : matches.back().Length;

            for (int k = 0; k < kArrivals; ++k) {
                const TArrival a = arr[size_t(p - base) * kArrivals + k];
                if (a.Cost == kNone) break;
                const uint32_t from = (k << 28) | (p - base); // arrival index and window position
                auto relax = [&](uint32_t length, uint32_t bits, TTokenKind kind, uint32_t offset) {
                    bool match = kind >= kShort;
                    Offer(&arr[size_t(p + length - base) * kArrivals],
                          {a.Cost + bits, from, offset, length, match ? offset : a.LastOffset, kind, match});
                };
                if (single != kNone)
                    relax(1, 7, kSingle, single);
                else
                    relax(1, 9, kLiteral, 0);
                if (!a.AfterMatch && a.LastOffset != 0 && a.LastOffset <= p) {
                    uint32_t length = MatchLength(p, a.LastOffset, end);
                    for (uint32_t l = length >= kNiceLength ? length : 2; l <= length; ++l)
                        relax(l, 2 + GammaBits(2) + GammaBits(l), kRepeat, a.LastOffset);
                    longest = std::max(longest, length);
                }
                uint32_t covered = 1;
                for (const TMatch& m : matches) {
                    uint32_t high = (m.Offset >> 8) + 3 - (a.AfterMatch ? 1 : 0);
                    uint32_t highBits = GammaBits(high) + 10, bonus = LengthBonus(m.Offset);
                    uint32_t first = m.Length >= kNiceLength ? m.Length : covered + 1;
                    for (uint32_t l = first; l <= m.Length; ++l) {
                        if (m.Offset < 128 && l <= 3)
                            relax(l, 11, kShort, m.Offset);
                        else if (l >= NormalMinimum(m.Offset))
                            relax(l, highBits + GammaBits(l - bonus), kNormal, m.Offset);
                    }
                    covered = m.Length;
                }
            }
            if (longest >= kNiceLength) skipUntil = p + longest;
        }
    }

    void Emit(TBitWriter& w, uint32_t p, const TArrival& t, bool& afterMatch) {
        switch (t.Kind) {
        case kLiteral:
            w.Bit(0);
            w.Byte(In[p]);
            break;
        case kSingle:
            w.Bits(0b111, 3);
            w.Bits(t.Offset, 4);
            break;
        case kShort:
            w.Bits(0b110, 3);
            w.Byte(t.Offset << 1 | (t.Length - 2));
            break;
        case kRepeat:
            w.Bits(0b10, 2);
            w.Gamma(2);
            w.Gamma(t.Length);
            break;
        case kNormal:
            w.Bits(0b10, 2);
            w.Gamma((t.Offset >> 8) + 3 - (afterMatch ? 1 : 0));
            w.Byte(t.Offset & 0xFF);
            w.Gamma(t.Length - LengthBonus(t.Offset));
            break;
        }
        afterMatch = t.Kind >= kShort;
    }

    const uint8_t* In;
    uint32_t Size;
    std::vector<uint32_t> Head;
    std::vector<uint32_t> Prev;
    uint32_t Inserted = 0;
};

} // namespace

std::string AplibCompress(const void* data, size_t size) {
    if (size == 0 || size > 0xFFFFFFFFu) return {};
    return TEncoder(static_cast<const uint8_t*>(data), uint32_t(size)).Run();
}

size_t AplibDecodeStream(const uint8_t* in, size_t inSize, std::string& out, size_t outSize) {
    TOutput o(out, outSize);
    TBitReader r(in, inSize);
    uint32_t value, bit;
    if (outSize == 0 || !r.Byte(value)) return 0;
    o.Put(uint8_t(value));
    uint32_t lastOffset = 0;
    bool afterMatch = false;
    while (!o.Full()) {
        if (!r.Bit(bit)) break;
        if (bit == 0) { // literal
            if (!r.Byte(value)) break;
            o.Put(uint8_t(value));
            afterMatch = false;
            continue;
        }
        if (!r.Bit(bit)) break;
        if (bit == 0) { // 1 0: repeat or normal match
            uint32_t high, length;
            uint64_t offset;
            if (!r.Gamma(high)) break;
            if (!afterMatch && high == 2) {
                offset = lastOffset;
                if (!r.Gamma(length)) break;
            } else {
                if (!r.Byte(value)) break;
                offset = uint64_t(high - (afterMatch ? 2 : 3)) * 256 + value;
                if (!r.Gamma(length)) break;
                length += LengthBonus(offset >= 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(offset));
            }
            if (offset == 0 || offset > o.Position()) break;
            o.Copy(size_t(offset), length);
            lastOffset = uint32_t(offset);
            afterMatch = true;
            continue;
        }
        if (!r.Bit(bit)) break;
        if (bit == 0) { // 1 1 0: short match or end
            if (!r.Byte(value)) break;
            uint32_t offset = value >> 1;
            if (offset == 0) break;
            if (offset > o.Position()) break;
            o.Copy(offset, 2 + (value & 1));
            lastOffset = offset;
            afterMatch = true;
            continue;
        }
        uint32_t offset; // 1 1 1: one byte from up to 15 back, or zero
        if (!r.Bits(4, offset)) break;
        if (offset > o.Position()) break;
        o.Put(offset ? o.Back(offset) : 0);
        afterMatch = false;
    }
    return o.Position();
}

bool AplibDecompress(const void* block, size_t blockSize, std::string& out, size_t limit) {
    out.clear();
    const auto* b = static_cast<const uint8_t*>(block);
    if (blockSize == 0) return true;
    if (blockSize < 4) return false;
    size_t streamStart = 4;
    uint32_t size = Load32(b);
    if (std::memcmp(b, "AP32", 4) == 0) {
        // "AP32", header size h, then packed size, packed check, original size, original check.
        if (blockSize < 8) return false;
        uint32_t headerSize = Load32(b + 4);
        if (headerSize < 20 || headerSize > blockSize) return false;
        size = Load32(b + 16);
        streamStart = headerSize;
    }
    if (size > limit) return false;
    return AplibDecodeStream(b + streamStart, blockSize - streamStart, out, size) == size;
}
