// Inputs the fuzz targets found, run through the same calls as the targets (fuzz/*.cpp).
#include "script/cache/aplib.h"
#include "script/cache/compiled_cache.h"
#include "script/cache/qiva_archive.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string FromHex(const char* hex) {
    std::string bytes;
    for (; hex[0] && hex[1]; hex += 2)
        bytes.push_back(char(std::stoi(std::string(hex, 2), nullptr, 16)));
    return bytes;
}

// An overlapping copy computed its source as an address before the buffer's start.
TEST(FuzzFindings, AplibDecode) {
    for (const char* hex : {"0100000041c000"}) {
        std::string in = FromHex(hex), out, back;
        AplibDecompress(in, out, size_t(1) << 24);
        EXPECT_TRUE(AplibDecompress(AplibCompress(in), back) && back == in);
    }
}

// The fuzz targets' two modes: the bytes as they are, and sealed with the right checksum so that
// the decoder behind the checksum is reached.
std::string SealedArchive(std::string bytes) {
    SealQivaArchive(bytes);
    return bytes;
}

// A cache that the decoder once took with fix-up fields beyond the code buffer (found before caches
// carried a checksum, so the finding is version 1: refused now). Sealed with the current version it
// decodes, every field inside the code buffer.
TEST(FuzzFindings, CacheLoad) {
    for (const char* hex :
         {"5153434601000000ed5eed5e01bc0000005601000010e19902040903120124024a05105ba44aff0167e808a20522c390e0"
          "068824731c746172f853367e7d6d14696e0453df5e65ca640843626710985c4c31ed580a32420c420b4124c28838390e50"
          "65256b05321101a53e09320e05841f420a703b15fc93380657ac70a675823c02534e31a70e6fdff0c4320b40456d756c61"
          "1474654ca342152b334e3f444930310a0d6c6962e385232e736f1e1ce24505e16cfc636b025836345303019a6705980277"
          "0a0a01c507671e8c00"}) {
        std::string current = FromHex(hex);
        current[4] = 5; // the current version
        for (bool sealed : {false, true}) {
            TScriptTables tables;
            for (const char* name : {"Peek", "Poke", "EmulateLine"})
                tables.Natives.push_back({name, "", nullptr, {}});
            std::string code = "kept";
            uint32_t dataSize = 0;
            const std::string file = sealed ? SealCompiledCache(current) : FromHex(hex);
            ASSERT_EQ(DecodeCompiledCache(file, 0x5EED5EED, tables, code, dataSize), sealed);
            if (!sealed) {
                EXPECT_EQ(code, "kept");
                EXPECT_TRUE(tables.Fixups.empty());
                continue;
            }
            EXPECT_FALSE(tables.Fixups.empty());
            for (const TFixupEntry& f : tables.Fixups)
                EXPECT_LE(f.Position + uint64_t(4), code.size());
        }
    }
}

// An archive found by the fuzzer, unsealed (its header holds 1, 0, 0, 0: refused whole) and sealed
// (one 32-byte entry "libbeep.so"; the other names are not there). Reading never grows the stream.
TEST(FuzzFindings, Archive) {
    for (const char* hex : {"5169766153637269707441726368697665010000007feb592f3b325161ba929b050000001b842d4a"
                            "70f7ae3f21591506fecd8a6eeb592f3b325161ba92980a00000019823b4d66e70ffdc9fdd3ae3f21"
                            "522c26ca6baa2a2ded31a5678b1492b29d62b18da510b9"}) {
        for (bool sealed : {false, true}) {
            const std::string in = sealed ? SealedArchive(FromHex(hex)) : FromHex(hex);
            auto stream = std::make_unique<TQivaStream>();
            stream->SetText(in);
            TQivaStream* raw = stream.get();
            TQivaArchive archive(std::move(stream), "fuzz first key", "fuzz second key");
            for (const char* name : {"libbeep.so", "a", ""}) {
                const bool found = sealed && std::string(name) == "libbeep.so";
                TQivaStream out;
                EXPECT_EQ(archive.Extract(name, out), found) << name << (sealed ? " sealed" : "");
                EXPECT_EQ(out.Size(), found ? 32 : 0) << name;
                EXPECT_EQ(raw->Size(), int32_t(in.size()));
            }
            EXPECT_EQ(archive.Usable(), sealed);
        }
    }
}

} // namespace
