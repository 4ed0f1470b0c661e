#include "script/cache/aplib.h"

#include "common/peer_tools.h"
#include "common/rom_env.h"
#include "common/temp_dir.h"
#include "script/cache/compression_corpus.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

const std::string kFixtures = ZANTRIX_SOURCE_DIR "/../shared/fixtures/aplib/";

std::string Le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

void ExpectRoundTrip(const std::string& name, const std::string& data) {
    std::string block = AplibCompress(data);
    std::string back;
    EXPECT_TRUE(AplibDecompress(block, back)) << name;
    EXPECT_TRUE(back == data) << name << ": " << data.size() << " bytes in, " << back.size() << " out";
}

// Streams packed by an independent packer: raw bit streams without a size, originals beside them.
TEST(Aplib, DecodesIndependentPackerSamples) {
    for (const char* name :
         {"text.txt", "random.bin", "runs.bin", "table.bin", "far.bin", "one.bin", "two.bin"}) {
        std::string original = ReadWholeFile(kFixtures + name);
        std::string stream = ReadWholeFile(kFixtures + name + ".apl");
        if (original.empty()) ZANTRIX_SKIP_OR_FAIL(kFixtures << name << " is missing (the shared fixtures)");
        std::string out;
        EXPECT_TRUE(AplibDecompress(Le32(uint32_t(original.size())) + stream, out)) << name;
        EXPECT_TRUE(out == original) << name;

        // The same stream behind an "AP32" header (24 bytes; only the original size counts).
        std::string ap32 = "AP32" + Le32(24) + Le32(uint32_t(stream.size())) + Le32(0x12345678) +
                           Le32(uint32_t(original.size())) + Le32(0x9ABCDEF0) + stream;
        EXPECT_TRUE(AplibDecompress(ap32, out)) << name;
        EXPECT_TRUE(out == original) << name;
        // A longer header is skipped whole.
        std::string longer = "AP32" + Le32(32) + ap32.substr(8, 16) + std::string(8, '\xEE') + stream;
        EXPECT_TRUE(AplibDecompress(longer, out)) << name;
        EXPECT_TRUE(out == original) << name;
    }
}

TEST(Aplib, RoundTripsTheCorpus) {
    std::vector<TMissingInput> missing;
    for (const TCorpusItem& item :
         CompressionCorpus(ZANTRIX_SOURCE_DIR, RomFolderFromEnvironment(), &missing))
        ExpectRoundTrip(item.Name, item.Data);
    // Every expected input is there: the checkout's always, the ROM images when their folder is
    // given, the shared fixtures beside the checkout when peer data is required (a fresh clone
    // runs without them).
    for (const TMissingInput& m : missing) {
        if (m.Source == TCorpusSource::SharedFixtures && !ToolsRequired())
            std::printf("note: %s of the shared fixtures is missing\n", m.Name.c_str());
        else
            ADD_FAILURE() << "corpus input missing: " << m.Name;
    }

    ExpectRoundTrip("empty", "");
    EXPECT_EQ(AplibCompress(""), "");
    ExpectRoundTrip("one byte", "x");
    ExpectRoundTrip("zero byte", std::string(1, '\0'));
    ExpectRoundTrip("1000 equal", std::string(1000, 'q'));
    ExpectRoundTrip("1000 zeros", std::string(1000, '\0'));

    // Long repeats at offsets above 32,000 (and above 1,280 and 128), random otherwise.
    std::mt19937 rng(7);
    std::string far(40000, 0);
    for (char& c : far)
        c = char(rng());
    far += far.substr(100, 5000) + far.substr(39000, 3) + far.substr(2000, 4) + far.substr(38000, 900);
    ExpectRoundTrip("far repeats", far);
    std::string far2 = far;
    for (size_t i = 0; i + 1 < far2.size(); i += 997)
        far2[i] ^= 0x55; // matches broken into pieces: repeated offsets
    ExpectRoundTrip("far broken repeats", far + far2);

    // Longer than one parse window (2^18) and than the match history (2^20): matches cross the
    // window ends and old data comes back beyond the history's reach.
    std::string big = far2;
    while (big.size() < (size_t(1) << 20) + 70000)
        big += big.substr(big.size() / 3, 50000) + far.substr(big.size() % 30000, 7000);
    big += far.substr(0, 20000);
    ExpectRoundTrip("beyond one window", big);
}

TEST(Aplib, ChosenTokensMatchTheirSizes) {
    // Each token kind on data made for it; the sizes show the tokens the encoder picked.
    struct Case {
        const char* name;
        std::string data;
        size_t maxBlock;
    } cases[] = {
        {"run of 1000", std::string(1000, 'a'), 4 + 1 + 1 + 1 + 3 + 2}, // offset-1 normal match
        {"zeros", std::string(64, '\0'), 4 + 1 + 1 + 1 + 2 + 2},        // 1 1 1 zero, then a match
        {"text", "abcabcabcabcabcabcabcabc-abcabcabcabc", 20},
    };
    for (const Case& c : cases) {
        std::string block = AplibCompress(c.data);
        EXPECT_LE(block.size(), c.maxBlock) << c.name;
        std::string back;
        EXPECT_TRUE(AplibDecompress(block, back) && back == c.data) << c.name;
    }
}

TEST(Aplib, EndMarkerBitAloneInANewTagByte) {
    // Six literals use six bits of the first tag byte; the end marker's 1 1 fill it and its 0 needs
    // a tag byte of its own, followed by the marker's zero byte.
    std::string stream = std::string("A\x03") + "BCDEFG" + std::string("\0\0", 2);
    EXPECT_EQ(AplibCompress("ABCDEFG"), Le32(7) + stream);
    std::string out;
    EXPECT_EQ(AplibDecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), out, 100),
              7u);
    EXPECT_EQ(out, "ABCDEFG");
}

TEST(Aplib, DamagedBlocksGiveAPrefixAndNoMore) {
    std::string data = ReadWholeFile(kFixtures + "text.txt");
    std::string block = AplibCompress(data);
    std::string out;
    // Truncated: a prefix of the original, and failure.
    for (size_t cut : {size_t(5), block.size() / 3, block.size() - 4}) {
        EXPECT_FALSE(AplibDecompress(block.substr(0, cut), out)) << cut;
        EXPECT_LT(out.size(), data.size());
        EXPECT_EQ(out, data.substr(0, out.size())) << cut;
    }
    // A declared size smaller than the data: decoding stops there.
    std::string shorter = Le32(100) + block.substr(4);
    EXPECT_TRUE(AplibDecompress(shorter, out));
    EXPECT_EQ(out, data.substr(0, 100));
    // A declared size beyond the limit is refused before decoding.
    EXPECT_FALSE(AplibDecompress(block, out, data.size() - 1));
    EXPECT_TRUE(out.empty());

    struct Case {
        const char* name;
        std::string block;
    } bad[] = {
        {"three bytes", "abc"},
        {"AP32 without header size", "AP32"},
        {"AP32 header too short for the size", "AP32" + Le32(16) + std::string(12, '\0')},
        {"AP32 header beyond the block", "AP32" + Le32(4000) + std::string(20, '\0')},
        {"repeat before any match", Le32(10) + "A\x80"}, // 1 0, gamma 2: no offset yet
        {"far offset", Le32(10) + "A\xB0\x10\x00\x00"},  // normal match, offset above output
        {"single byte before the start", Le32(10) + std::string("A\xFF\x00", 3)}, // 1 1 1 1111
        {"endless gamma", Le32(1000) + "A\xBF" + std::string(40, '\xFF')},
        {"huge declared size", Le32(0x10000000) + std::string("A\xC0\x00", 3)}, // then the end
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(AplibDecompress(c.block, out)) << c.name;
        EXPECT_LE(out.size(), 3u) << c.name;
    }
}

} // namespace
