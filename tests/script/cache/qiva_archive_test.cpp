#include "script/cache/qiva_archive.h"

#include "common/temp_dir.h"
#include "support/crc32.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace {

const std::string kFirstKey = "first key text", kSecondKey = "the second key";

TQivaArchiveFileParam Entry(const std::string& name, uint8_t kind = 1, uint32_t keyCheck = 0) {
    TQivaArchiveFileParam p;
    p.Name = name;
    p.Kind = kind;
    p.KeyCheck = keyCheck;
    return p;
}

std::string LibraryBytes() {
    std::mt19937 rng(3);
    std::string data = "\x7F"
                       "ELF";
    for (int i = 0; i < 30000; ++i)
        data.push_back(char(rng() % 7 == 0 ? rng() : i / 64));
    return data;
}

std::unique_ptr<TQivaStream> MemoryStream(const std::string& bytes) {
    auto s = std::make_unique<TQivaStream>();
    s->SetText(bytes);
    return s;
}

struct TExtracted {
    bool Ok;
    std::string Data;
};
TExtracted ExtractFrom(TQivaArchive& archive, const std::string& name) {
    TQivaStream out;
    bool ok = archive.Extract(name, out);
    return {ok, out.GetText()};
}

TEST(QivaArchive, ExtractsFilesByExactName) {
    std::string library = LibraryBytes();
    std::string archiveBytes = BuildQivaArchive({{Entry("notes.txt", 2), "not extractable"},
                                                 {Entry("libbeep.so"), library},
                                                 {Entry("empty.so"), ""},
                                                 {Entry("readme"), "hello, archive"}},
                                                kFirstKey, kSecondKey);
    // Scrambled and compressed: neither the names nor the contents appear as they are.
    EXPECT_EQ(archiveBytes.find("libbeep"), std::string::npos);
    EXPECT_EQ(archiveBytes.find("hello"), std::string::npos);
    EXPECT_LT(archiveBytes.size(), library.size());
    // The header: the signature, then the CRC-32 of everything after the header's 21 bytes.
    EXPECT_EQ(archiveBytes.substr(0, 17), "QivaScriptArchive");
    const uint32_t crc = Crc32(archiveBytes.data() + 21, archiveBytes.size() - 21);
    EXPECT_EQ(archiveBytes.substr(17, 4),
              std::string({char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)}));

    TQivaArchive archive(MemoryStream(archiveBytes), kFirstKey, kSecondKey);
    TExtracted lib = ExtractFrom(archive, "libbeep.so");
    EXPECT_TRUE(lib.Ok);
    EXPECT_TRUE(lib.Data == library);
    EXPECT_EQ(ExtractFrom(archive, "readme").Data, "hello, archive");
    TExtracted empty = ExtractFrom(archive, "empty.so");
    EXPECT_TRUE(empty.Ok);
    EXPECT_EQ(empty.Data, "");
    for (const char* missing : {"notes.txt", "LIBBEEP.SO", "libbeep.s", "libbeep.so ", ""})
        EXPECT_FALSE(ExtractFrom(archive, missing).Ok) << missing;
    EXPECT_TRUE(archive.Usable());

    // The same archive read from a file.
    TTempDir dir;
    std::string path = dir.Write("scripts.qsa", archiveBytes);
    std::unique_ptr<TQivaArchive> fromFile = OpenQivaArchive(path, kFirstKey, kSecondKey);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(ExtractFrom(*fromFile, "libbeep.so").Data == library);
    EXPECT_FALSE(OpenQivaArchive(dir.File("none.qsa"), kFirstKey, kSecondKey));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.qsa")));
}

TEST(QivaArchive, KeysAndSignature) {
    std::string bytes = BuildQivaArchive({{Entry("a.so", 1, 0xBAD), "wrong check"}, {Entry("a.so"), "right"}},
                                         kFirstKey, kSecondKey);
    TQivaArchive archive(MemoryStream(bytes), kFirstKey, kSecondKey);
    EXPECT_FALSE(ExtractFrom(archive, "a.so").Ok); // the first entry of the name fails its key check

    std::string good = BuildQivaArchive({{Entry("b.so"), "data"}}, kFirstKey, kSecondKey);
    TQivaArchive wrongSecond(MemoryStream(good), kFirstKey, "another key");
    EXPECT_FALSE(ExtractFrom(wrongSecond, "b.so").Ok);
    TQivaArchive wrongFirst(MemoryStream(good), "another key", kSecondKey);
    EXPECT_FALSE(ExtractFrom(wrongFirst, "b.so").Ok);

    std::string unsigned_ = good;
    unsigned_[0] = 'q';
    TQivaArchive notAnArchive(MemoryStream(unsigned_), kFirstKey, kSecondKey);
    EXPECT_FALSE(ExtractFrom(notAnArchive, "b.so").Ok);
    EXPECT_FALSE(notAnArchive.Usable());
    TQivaArchive tiny(MemoryStream("Qiva"), kFirstKey, kSecondKey);
    EXPECT_FALSE(ExtractFrom(tiny, "b.so").Ok);
    EXPECT_FALSE(tiny.Usable());
    TQivaArchive none(nullptr, kFirstKey, kSecondKey);
    EXPECT_FALSE(ExtractFrom(none, "b.so").Ok);
}

TEST(QivaArchive, DamagedArchivesFailWithoutReadingOutside) {
    std::string bytes = BuildQivaArchive(
        {{Entry("first"), "first file's data, first file's data"}, {Entry("second"), "second file's data"}},
        kFirstKey, kSecondKey);
    // Every truncation: the second file is not extracted and the stream does not grow.
    for (size_t n = 0; n < bytes.size(); ++n) {
        auto stream = MemoryStream(bytes.substr(0, n));
        TQivaStream* raw = stream.get();
        TQivaArchive archive(std::move(stream), kFirstKey, kSecondKey);
        EXPECT_FALSE(ExtractFrom(archive, "second").Ok) << n;
        EXPECT_EQ(raw->Size(), int32_t(n));
    }
    // Every single damaged byte after the signature (the checksum's too): the archive is refused,
    // nothing is extracted.
    for (size_t i = 17; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        damaged[i] = char(damaged[i] ^ 0x5A);
        TQivaArchive archive(MemoryStream(damaged), kFirstKey, kSecondKey);
        EXPECT_FALSE(ExtractFrom(archive, "first").Ok) << i;
        EXPECT_FALSE(ExtractFrom(archive, "second").Ok) << i;
        EXPECT_FALSE(archive.Usable()) << i;
        // Sealed again (altered by someone who recomputes the checksum): no crash, and what is
        // extracted is either right or refused.
        SealQivaArchive(damaged);
        TQivaArchive resealed(MemoryStream(damaged), kFirstKey, kSecondKey);
        TExtracted second = ExtractFrom(resealed, "second");
        if (second.Ok) {
            EXPECT_EQ(second.Data.size(), 18u) << i;
        }
    }
    // An archive of the earlier form, without the checksum (1, 0, 0, 0 in its place), is refused.
    std::string old = bytes;
    old.replace(17, 4, std::string("\x01\x00\x00\x00", 4));
    TQivaArchive earlier(MemoryStream(old), kFirstKey, kSecondKey);
    EXPECT_FALSE(ExtractFrom(earlier, "first").Ok);
}

TEST(QivaArchive, ScramblingIsItsOwnInverseAndContinues) {
    std::string data = LibraryBytes(), whole = data, pieces = data;
    TArchiveScrambler(kFirstKey).Apply(reinterpret_cast<uint8_t*>(whole.data()), whole.size());
    TArchiveScrambler inPieces(kFirstKey);
    for (size_t at = 0; at < pieces.size(); at += 8192)
        inPieces.Apply(reinterpret_cast<uint8_t*>(pieces.data()) + at,
                       std::min<size_t>(8192, pieces.size() - at));
    EXPECT_TRUE(whole == pieces);
    EXPECT_FALSE(whole == data);
    TArchiveScrambler(kFirstKey).Apply(reinterpret_cast<uint8_t*>(whole.data()), whole.size());
    EXPECT_TRUE(whole == data);
    std::string emptyKey = "abc";
    TArchiveScrambler("").Apply(reinterpret_cast<uint8_t*>(emptyKey.data()), 3); // an empty key works too
    EXPECT_NE(emptyKey, "abc");
}

} // namespace
