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
    TBitReader(const uint8_t* in, size_t size) : in_(in), size_(size) {}

    // Each read reports false once the input is used up; the value is then meaningless.
    bool Byte(uint32_t& value) {
        if (pos_ >= size_) return false;
        value = in_[pos_++];
        return true;
    }
    bool Bit(uint32_t& bit) {
        if (bitsLeft_ == 0) {
            if (pos_ >= size_) return false;
            tag_ = in_[pos_++];
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        bit = (tag_ >> bitsLeft_) & 1;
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
    const uint8_t* in_;
    size_t size_, pos_ = 0;
    uint32_t tag_ = 0;
    int bitsLeft_ = 0;
};

// The output: grows in doubling steps up to the declared size, so a false size costs nothing.
class TOutput {
  public:
    TOutput(std::string& out, size_t limit) : out_(out), limit_(limit) { out_.clear(); }
    ~TOutput() { out_.resize(pos_); }

    size_t Position() const { return pos_; }
    uint8_t Back(size_t offset) const { return uint8_t(out_[pos_ - offset]); }
    bool Full() const { return pos_ >= limit_; }
    void Put(uint8_t byte) {
        Reserve(1);
        out_[pos_++] = char(byte);
    }
    // Copies `length` bytes from `offset` back (1 <= offset <= Position()), one by one so that an
    // overlapping copy repeats the data; cut at the limit.
    void Copy(size_t offset, size_t length) {
        length = std::min(length, limit_ - pos_);
        Reserve(length);
        char* p = out_.data() + pos_;
        for (size_t i = 0; i < length; ++i)
            p[i] = p[i - offset];
        pos_ += length;
    }

  private:
    void Reserve(size_t count) {
        if (pos_ + count <= out_.size()) return;
        out_.resize(std::min(limit_, std::max({pos_ + count, out_.size() * 2, size_t(65536)})));
    }

    std::string& out_;
    size_t limit_, pos_ = 0;
};

// ---- Encoder ---------------------------------------------------------------------------------

class TBitWriter {
  public:
    explicit TBitWriter(std::string& out) : out_(out) {}

    void Bit(uint32_t bit) {
        if (bitsLeft_ == 0) {
            tagPos_ = out_.size();
            out_.push_back(0);
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        if (bit) out_[tagPos_] = char(uint8_t(out_[tagPos_]) | 1u << bitsLeft_);
    }
    void Bits(uint32_t value, int count) {
        while (count-- > 0)
            Bit((value >> count) & 1);
    }
    void Byte(uint32_t value) { out_.push_back(char(value)); }
    void Gamma(uint32_t value) {
        for (int i = std::bit_width(value) - 2; i >= 0; --i) {
            Bit((value >> i) & 1);
            Bit(i > 0);
        }
    }

  private:
    std::string& out_;
    size_t tagPos_ = 0;
    int bitsLeft_ = 0; // bits still free in the tag byte at tagPos_
};

int GammaBits(uint32_t value) {
    return 2 * (std::bit_width(value) - 1);
}

// What the decoder adds to the coded length of a normal match at this offset.
uint32_t LengthBonus(uint32_t offset) {
    return (offset >= 32000) + (offset >= 1280) + (offset < 128 ? 2 : 0);
}

enum TTokenKind { kLiteral, kSingle, kShort, kRepeat, kNormal };

struct TToken {
    TTokenKind Kind = kLiteral;
    uint32_t Offset = 0, Length = 1;
    int Gain = 0; // bits saved against coding the bytes as literals
};

// Coder state the token choice depends on.
struct TCoderState {
    uint32_t LastOffset = 0; // R: 0 until the first match
    bool AfterMatch = false; // W
};

class TEncoder {
  public:
    TEncoder(const uint8_t* in, uint32_t size) : in_(in), size_(size), prev_(size), head_(65536, -1) {}

    std::string Run() {
        std::string out;
        out.reserve(size_ + size_ / 8 + 16);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(char(size_ >> shift));
        TBitWriter w(out);
        w.Byte(in_[0]);
        TCoderState state;
        uint32_t p = 1;
        while (p < size_) {
            TToken token = Best(p, state);
            // Lazy step: a better token one byte later wins over a match here.
            if (token.Length >= 2 && p + 1 < size_) {
                TToken here = Best(p, state, /*singleOnly=*/true);
                TCoderState afterByte{state.LastOffset, false};
                TToken next = Best(p + 1, afterByte);
                if (next.Gain + here.Gain > token.Gain) token = here;
            }
            Emit(w, p, token, state);
            p += token.Length;
        }
        w.Bits(0b110, 3); // end marker: short match with offset 0
        w.Byte(0);
        return out;
    }

  private:
    static constexpr int kMaxChain = 256;         // chain entries looked at per position
    static constexpr uint32_t kNiceLength = 2048; // a match this long ends the search

    uint32_t MatchLength(uint32_t p, uint32_t offset) const {
        const uint8_t* a = in_ + p;
        const uint8_t* b = a - offset;
        uint32_t limit = size_ - p, n = 0;
        while (n < limit && a[n] == b[n])
            ++n;
        return n;
    }

    void InsertUpTo(uint32_t end) { // enters every position below `end` that has two bytes
        for (; inserted_ < end && inserted_ + 1 < size_; ++inserted_) {
            uint32_t key = in_[inserted_] | uint32_t(in_[inserted_ + 1]) << 8;
            prev_[inserted_] = head_[key];
            head_[key] = int32_t(inserted_);
        }
    }

    // Rates a match candidate under every token kind that can code it; keeps the best.
    static void Rate(uint32_t offset, uint32_t length, const TCoderState& state, TToken& best) {
        auto consider = [&](TTokenKind kind, uint32_t len, int bits) {
            int gain = int(8 * std::min<uint32_t>(len, 1u << 27)) - bits;
            if (gain > best.Gain) best = {kind, offset, len, gain};
        };
        if (length < 2) return;
        if (!state.AfterMatch && offset == state.LastOffset)
            consider(kRepeat, length, 2 + GammaBits(2) + GammaBits(length));
        if (offset < 128) consider(kShort, std::min<uint32_t>(length, 3), 11);
        uint32_t minimum = offset < 128 ? 4 : offset < 1280 ? 2 : offset < 32000 ? 3 : 4;
        if (length >= minimum) {
            uint32_t high = (offset >> 8) + 2 + (state.AfterMatch ? 0 : 1);
            consider(kNormal, length, GammaBits(high) + GammaBits(length - LengthBonus(offset)) + 10);
        }
    }

    TToken Best(uint32_t p, const TCoderState& state, bool singleOnly = false) {
        TToken best; // a literal: gain 0
        if (in_[p] == 0) best = {kSingle, 0, 1, 1};
        for (uint32_t k = 1; k <= 15 && k <= p && best.Kind == kLiteral; ++k)
            if (in_[p - k] == in_[p]) best = {kSingle, k, 1, 1};
        if (singleOnly) return best;

        if (!state.AfterMatch && state.LastOffset != 0 && state.LastOffset <= p)
            Rate(state.LastOffset, MatchLength(p, state.LastOffset), state, best);
        uint32_t longest = MatchLength(p, 1);
        Rate(1, longest, state, best);
        if (p + 1 >= size_) return best;

        InsertUpTo(p);
        uint32_t key = in_[p] | uint32_t(in_[p + 1]) << 8;
        int chain = kMaxChain;
        for (int32_t q = head_[key]; q >= 0 && chain-- > 0 && longest < kNiceLength; q = prev_[q]) {
            uint32_t offset = p - uint32_t(q);
            if (offset == 1) continue;
            // Only a longer match than the nearer ones can be worth more bits.
            if (longest >= size_ - p || in_[q + longest] != in_[p + longest]) continue;
            uint32_t length = MatchLength(p, offset);
            if (length <= longest) continue;
            longest = length;
            Rate(offset, length, state, best);
        }
        return best;
    }

    void Emit(TBitWriter& w, uint32_t p, const TToken& t, TCoderState& state) {
        switch (t.Kind) {
        case kLiteral:
            w.Bit(0);
            w.Byte(in_[p]);
            state.AfterMatch = false;
            return;
        case kSingle:
            w.Bits(0b111, 3);
            w.Bits(t.Offset, 4);
            state.AfterMatch = false;
            return;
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
            w.Gamma((t.Offset >> 8) + 2 + (state.AfterMatch ? 0 : 1));
            w.Byte(t.Offset & 0xFF);
            w.Gamma(t.Length - LengthBonus(t.Offset));
            break;
        }
        state.LastOffset = t.Offset;
        state.AfterMatch = true;
    }

    const uint8_t* in_;
    uint32_t size_;
    std::vector<int32_t> prev_;
    std::vector<int32_t> head_;
    uint32_t inserted_ = 0;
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
