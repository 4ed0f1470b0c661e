#include "support/qiva_stream.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<uint8_t> b) {
    return std::string(b.begin(), b.end());
}

TEST(QivaStream, WriteReadAndGrowth) {
    TQivaStream s;
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Write("abc", 0), 0); // nothing written, nothing grown
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Write("abc", -1), 0);

    EXPECT_EQ(s.Write("hello", 5), 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Capacity(), 65536);
    // The grown buffer is zero behind the data.
    EXPECT_EQ(s.Data()[5], 0);
    EXPECT_EQ(s.Data()[65535], 0);

    char buf[16] = {};
    EXPECT_EQ(s.Read(buf, 4), 0); // at the end
    EXPECT_EQ(s.ReadAt(1, buf, 16), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(s.Read(buf, 0), 0);

    std::vector<uint8_t> big(70000, 0x5A);
    s.Seek(0);
    EXPECT_EQ(s.Write(big.data(), int32_t(big.size())), 70000);
    EXPECT_EQ(s.Capacity(), 131072);
    EXPECT_EQ(s.GetText(), std::string(70000, 'Z'));
    EXPECT_EQ(s.Position(), 70000);

    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Data(), nullptr);
}

TEST(QivaStream, LargeGrowthKeepsTheContentsAndTheCapacityRule) {
    // Growing by megabytes at once takes another path than small steps: the same bytes, the same
    // zeros behind them and the same capacity either way; SetText reuses the buffer.
    TQivaStream s;
    s.Write("head", 4);
    const std::string big(3 << 20, 'b');
    s.Write(big.data(), int32_t(big.size()));
    EXPECT_EQ(s.Size(), 4 + (3 << 20));
    EXPECT_EQ(s.Capacity(), ((4 + (3 << 20)) + 65535) & ~65535);
    EXPECT_EQ(s.GetText(), "head" + big);
    EXPECT_EQ(s.Data()[s.Capacity() - 1], 0);
    s.Write("tail", 4); // a small step after the large one
    char tail[4];
    EXPECT_EQ(s.ReadAt(4 + (3 << 20), tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "tail");

    s.SetText(std::string(5 << 20, 'c'));
    EXPECT_EQ(s.Size(), 5 << 20);
    EXPECT_EQ(s.Position(), 5 << 20);
    EXPECT_EQ(s.Capacity(), 5 << 20);
    EXPECT_EQ(s.GetText(), std::string(5 << 20, 'c'));
    s.SetText("short");
    EXPECT_EQ(s.GetText(), "short");
    EXPECT_EQ(s.Capacity(), 65536);
}

TEST(QivaStream, AdoptTakesOverABufferOrCopiesOneTooSmall) {
    // A buffer with room for whole 64 KiB steps becomes the stream's own (the tail of a partial step
    // goes unused); later writes and growth treat it as any other.
    TQivaStream s;
    s.Write("old", 3);
    const size_t capacity = 3 * 65536 + 100;
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    std::memset(buffer, 'a', capacity);
    s.Adopt(buffer, 70000, capacity);
    EXPECT_EQ(s.Data(), buffer);
    EXPECT_EQ(s.Size(), 70000);
    EXPECT_EQ(s.Position(), 70000);
    EXPECT_EQ(s.Capacity(), 3 * 65536);
    EXPECT_EQ(s.GetText(), std::string(70000, 'a'));
    const std::string more(200000, 'm');
    s.Write(more.data(), int32_t(more.size()));
    EXPECT_EQ(s.GetText(), std::string(70000, 'a') + more);

    // Too small for one step: copied, and the buffer freed (the sanitizer run sees a leak if not).
    buffer = static_cast<uint8_t*>(std::malloc(100));
    std::memcpy(buffer, "code", 4);
    s.Adopt(buffer, 4, 100);
    EXPECT_NE(s.Data(), buffer);
    EXPECT_EQ(s.GetText(), "code");
    EXPECT_EQ(s.Capacity(), 65536);
}

TEST(QivaStream, SeekClampsAndExtendsWithZeros) {
    TQivaStream s;
    EXPECT_EQ(s.Seek(-5), 0);
    EXPECT_EQ(s.Size(), 0);

    EXPECT_EQ(s.Seek(100), 100);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Capacity(), 65536);
    EXPECT_EQ(s.GetText(), std::string(100, '\0'));

    // Old bytes left behind a shrink do not come back when the stream grows again.
    s.Seek(0);
    s.Write(std::string(100, 'x').data(), 100);
    s.SetSize(10);
    EXPECT_EQ(s.Seek(50), 50);
    EXPECT_EQ(s.GetText(), std::string(10, 'x') + std::string(40, '\0'));
}

TEST(QivaStream, SetSizeClampsPositionAndReleasesMemory) {
    TQivaStream s;
    s.Seek(70000);
    EXPECT_EQ(s.Capacity(), 131072);
    s.Seek(50000);
    s.SetSize(10);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Capacity(), 65536);
    s.SetSize(0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Data(), nullptr);
    // Out of range: nothing changes.
    EXPECT_EQ(s.Seek(TQivaStream::kMaxSize + 1), 0);
    EXPECT_EQ(s.Size(), 0);
}

TEST(QivaStream, ByteWordAndDWordReads) {
    TQivaStream s;
    s.SetText(Bytes({0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0x41}));
    s.Seek(0);
    EXPECT_EQ(s.ReadDWord(), 0x12345678u);
    EXPECT_EQ(s.ReadWord(), 0xABCDu);
    EXPECT_EQ(s.ReadWord(), 0x0041u); // the single remaining byte
    EXPECT_EQ(s.ReadByte(), 0);       // at the end
    s.WriteByte(0xEE);
    EXPECT_EQ(s.PeekByte(7), 0xEE);
    s.PokeByte(0, 0x99);
    EXPECT_EQ(s.Position(), 8);
    EXPECT_EQ(uint8_t(s.GetText()[0]), 0x99);
}

TEST(QivaStream, ReadLineEndings) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines; // then an empty text at the end
    } cases[] = {
        {Bytes({65, 13, 10, 13, 66}), {"A", "", "B"}},
        {Bytes({65, 10, 13, 66}), {"A", "B"}},
        {Bytes({65, 10, 10, 66, 13}), {"A", "", "B"}},
        {"one\r\ntwo\n", {"one", "two"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TQivaStream s;
        s.SetText(c.bytes);
        s.Seek(0);
        for (const std::string& line : c.lines)
            EXPECT_EQ(s.ReadLine(), line) << testing::PrintToString(c.bytes);
        EXPECT_EQ(s.Position(), s.Size());
        EXPECT_EQ(s.ReadLine(), "");
    }
    TQivaStream out;
    out.WriteLine("x");
    out.WriteLine("");
    EXPECT_EQ(out.GetText(), "x\r\n\r\n");
}

TEST(QivaStream, ReadString) {
    TQivaStream s;
    s.SetText(Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 'z'}));
    s.Seek(0);
    EXPECT_EQ(s.ReadString(), "abc");
    EXPECT_EQ(s.ReadString(), ""); // a zero length reads nothing more
    EXPECT_EQ(s.Position(), 11);
    // A damaged length that points past the end gives only what is there.
    s.SetText(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'q'}));
    s.Seek(0);
    EXPECT_EQ(s.ReadString(), "q");
}

TEST(QivaStream, AssignAppendAndAppendFrom) {
    std::string source(10000, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = char(i * 7);
    TQivaStream src;
    src.SetText(source);

    TQivaStream dst;
    dst.SetText("old contents that are longer than nothing");
    EXPECT_EQ(dst.Assign(src), 10000);
    EXPECT_EQ(dst.GetText(), source);

    EXPECT_EQ(dst.Append(src), 10000); // at dst's position, which GetText left at the end
    EXPECT_EQ(dst.GetText(), source + source);

    src.Seek(9000);
    dst.Seek(5);
    EXPECT_EQ(dst.AppendFrom(src, 5000), 1000); // the source runs out
    EXPECT_EQ(dst.GetText().substr(5, 1000), source.substr(9000));
    EXPECT_EQ(dst.Size(), 20000);

    TQivaStream empty;
    EXPECT_EQ(dst.Assign(empty), 0);
    EXPECT_EQ(dst.Size(), 0);
}

} // namespace
