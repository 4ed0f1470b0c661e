#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "machine/sound_output.h"
#include "snapshot/snapshot.h"
#include "sound/sid.h"
#include "support/crc32.h"
#include "support/qiva_stream.h"
#include "video/vic.h"

namespace {

// At $1000: sprites, three voices (one through the filter) and two interrupt sources, a raster
// IRQ at line 100 and CIA 1's timer A every 9,000 cycles. The handler at $3000 moves the sprites,
// changes the border colour, the notes, the gates and the cutoff; the main loop reads oscillator 3
// and the raster line into screen memory.
std::string DemoSource() {
    std::string s = ".START $1000\n.CODE\n"
                    "  SEI\n  LDA #$7F\n  STA $DC0D\n  LDA $DC0D\n"
                    "  LDA #$28\n  STA $DC04\n  LDA #$23\n  STA $DC05\n  LDA #$81\n  STA $DC0D\n"
                    "  LDA #$11\n  STA $DC0E\n"
                    "  LDA #$1B\n  STA $D011\n  LDA #100\n  STA $D012\n  LDA #1\n  STA $D01A\n"
                    "  LDA #$14\n  STA $D018\n  LDA #$FF\n  STA $D015\n  LDA #$0F\n  STA $D01D\n";
    for (int i = 0; i < 8; i++) {
        const std::string y = std::to_string(60 + 22 * i), x = std::to_string(30 + 25 * i);
        const char* hex = "0123456789ABCDEF";
        s += "  LDA #" + y + "\n  STA $D0" + hex[(2 * i + 1) >> 4] + hex[(2 * i + 1) & 15] + "\n";
        s += "  LDA #" + x + "\n  STA $D0" + hex[(2 * i) >> 4] + hex[(2 * i) & 15] + "\n";
        s += "  LDA #13\n  STA $07F" + std::string(1, hex[8 + i]) + "\n";
        s += "  LDA #" + std::to_string(i + 2) + "\n  STA $D0" + std::string(1, hex[2]) + hex[7 + i] + "\n";
    }
    s +=
        "  LDA #$1F\n  STA $D418\n  LDA #$F1\n  STA $D417\n  LDA #$40\n  STA $D416\n"
        "  LDA #$09\n  STA $D405\n  LDA #$A4\n  STA $D406\n  LDA #$08\n  STA $D403\n  LDA #$41\n  STA $D404\n"
        "  LDA #$22\n  STA $D40C\n  LDA #$88\n  STA $D40D\n  LDA #$21\n  STA $D40B\n"
        "  LDA #$0F\n  STA $D413\n  LDA #$F0\n  STA $D414\n  LDA #$30\n  STA $D40F\n  LDA #$81\n  STA $D412\n"
        "  CLI\n"
        "LOOP:\n  INC $0400\n  LDA $D41B\n  STA $0401\n  LDA $D012\n  STA $0402\n  JMP LOOP\n"
        "  ORG $3000\n"
        "  PHA\n  TXA\n  PHA\n  LDA $D019\n  STA $D019\n  LDA $DC0D\n"
        "  INC $D000\n  INC $D002\n  DEC $D004\n  INC $D007\n  INC $D020\n"
        "  INC $F0\n  LDA $F0\n  STA $D401\n  EOR #$55\n  STA $D408\n  STA $D415\n"
        "  AND #$1F\n  BNE NOGATE\n  LDA $D404\n  EOR #$01\n  STA $D404\n  LDA $D40B\n  EOR #$01\n  STA "
        "$D40B\n"
        "NOGATE:\n  PLA\n  TAX\n  PLA\n  RTI\n";
    return s;
}

void LoadDemo(TTestMachine& t) {
    TAssembler assembler;
    assembler.SourceText = DemoSource();
    ASSERT_TRUE(assembler.AssembleSource()) << assembler.ErrorText;
    const std::string file = assembler.Output->GetText();
    ASSERT_GT(file.size(), 2u);
    for (size_t i = 2; i < file.size(); i++)
        t.Cpu->Ram[(0x1000 + i - 2) & 0xFFFF] = uint8_t(file[i]);
    for (int i = 0; i < 63; i++) // sprite data at $0340
        t.Cpu->Ram[0x340 + i] = uint8_t(i * 37 + 5);
}

// Collects every presented frame.
struct TFrames {
    std::vector<std::string> Frames;
    static void Take(void* context, const TVIC& vic) {
        static_cast<TFrames*>(context)->Frames.emplace_back(reinterpret_cast<const char*>(vic.FrameBuffer),
                                                            size_t(TVIC::kFrameWidth) * TVIC::kFrameHeight);
    }
};

void RunFrames(TC64Core& m, TFrames& frames, size_t count) {
    m.VIC->PresentHook = TFrames::Take;
    m.VIC->PresentContext = &frames;
    while (frames.Frames.size() < count)
        m.RunLine();
    m.VIC->PresentHook = nullptr;
}

} // namespace

// A snapshot taken in the middle of a frame, with sound on, restored into a fresh machine: the next
// 500 frames and every sound sample come out byte for byte as the saved machine's own.
TEST(Snapshot, RestoredMachineRunsOnAsTheSavedOne) {
    const TTempDir dir("snapshot");
    TTestMachine saved;
    LoadDemo(saved);
    if (HasFatalFailure()) return;
    saved.Machine->Sound->SetSID(true);
    saved.Machine->VIC->Model = 8565;
    TFrames warmUp;
    RunFrames(*saved.Machine, warmUp, 40);
    while (saved.Machine->VIC->RasterLine != 150)
        saved.Machine->RunLine();
    const std::string file = dir.File("mid.zsn");
    std::string problem, warning;
    ASSERT_TRUE(SaveSnapshot(*saved.Machine, file, problem)) << problem;

    ASSERT_TRUE(saved.Machine->Sound->StartWav(dir.File("saved.wav")));
    TFrames expected;
    RunFrames(*saved.Machine, expected, 500);
    saved.Machine->Sound->StopWav();

    TTestMachine restored;
    ASSERT_TRUE(LoadSnapshot(*restored.Machine, file, problem, warning)) << problem;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(restored.Machine->VIC->Model, 8565);
    ASSERT_TRUE(restored.Machine->Sound->StartWav(dir.File("restored.wav")));
    TFrames actual;
    RunFrames(*restored.Machine, actual, 500);
    restored.Machine->Sound->StopWav();

    ASSERT_EQ(actual.Frames.size(), expected.Frames.size());
    for (size_t i = 0; i < expected.Frames.size(); i++)
        ASSERT_TRUE(actual.Frames[i] == expected.Frames[i]) << "frame " << i << " differs";
    // The sprites moved and the frames changed: the comparison saw a running program.
    EXPECT_NE(expected.Frames[0], expected.Frames[499]);
    const std::string wavSaved = ReadWholeFile(dir.File("saved.wav"));
    const std::string wavRestored = ReadWholeFile(dir.File("restored.wav"));
    EXPECT_GT(wavSaved.size(), 490u * 882 * 2);
    EXPECT_TRUE(wavSaved == wavRestored) << "the sound samples differ";
    size_t loud = 0;
    for (size_t i = 44; i + 1 < wavSaved.size(); i += 2)
        loud += int16_t(uint8_t(wavSaved[i]) | uint8_t(wavSaved[i + 1]) << 8) != 0;
    EXPECT_GT(loud, wavSaved.size() / 4) << "the notes were silent";
}

namespace {
// The snapshot's bytes with one chunk's payload replaced and its checksum made to fit.
std::string WithChunk(const std::string& file, const char* tag, const std::string& payload) {
    std::string out = file.substr(0, 12);
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        for (int i = 0; i < 4; i++)
            size |= uint32_t(uint8_t(file[at + 4 + i])) << (8 * i);
        std::string data = file.substr(at + 8, size);
        if (file.compare(at, 4, tag) == 0) data = payload;
        out += file.substr(at, 4);
        for (uint32_t v : {uint32_t(data.size())})
            for (int i = 0; i < 4; i++)
                out += char(v >> (8 * i));
        out += data;
        const uint32_t crc = Crc32(data.data(), data.size());
        for (int i = 0; i < 4; i++)
            out += char(crc >> (8 * i));
        at += 8 + size + 4;
    }
    return out;
}
} // namespace

// Files that are no snapshot, of another version or damaged are refused with a message, and the
// machine stays as it was, also when the damage shows only while loading.
TEST(Snapshot, RefusesDamagedFilesAndOtherVersions) {
    TTestMachine source;
    LoadDemo(source);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 2000; i++)
        source.Machine->RunLine();
    const std::string good = SnapshotBytes(*source.Machine);

    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x01;
    std::string otherVersion = good;
    otherVersion[8] = char(kSnapshotVersion + 1);
    std::string cpu;
    for (size_t at = 12;;) { // the CPU chunk's payload, one byte short
        uint32_t size = 0;
        for (int i = 0; i < 4; i++)
            size |= uint32_t(uint8_t(good[at + 4 + i])) << (8 * i);
        if (good.compare(at, 4, "CPU ") == 0) {
            cpu = good.substr(at + 8, size - 1);
            break;
        }
        at += 8 + size + 4;
    }
    const std::string versionMessage = "s.zsn is a snapshot of version " +
                                       std::to_string(kSnapshotVersion + 1) +
                                       "; this Zantrix reads version " + std::to_string(kSnapshotVersion);
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"", "s.zsn is not a Zantrix snapshot"},
        {"C64 CARTRIDGE   and more", "s.zsn is not a Zantrix snapshot"},
        {otherVersion, versionMessage.c_str()},
        {good.substr(0, good.size() - 100), "s.zsn is a damaged snapshot: the DISK chunk is cut short"},
        {good.substr(0, good.size() - 6), "s.zsn is a damaged snapshot: it ends inside a chunk"},
        {flipped, "s.zsn is a damaged snapshot: the VIC chunk fails its checksum"},
        {good + "x", "s.zsn is a damaged snapshot: bytes follow its end"},
        {WithChunk(good, "CPU ", cpu), "s.zsn is a damaged snapshot: the CPU chunk does not fit"},
        {WithChunk(good, "SID ", "?"), "s.zsn is a damaged snapshot: the SID chunk does not fit"},
    };
    for (const auto& c : cases) {
        TTestMachine target;
        for (int i = 0; i < 100; i++)
            target.Machine->RunLine();
        const std::string before = SnapshotBytes(*target.Machine);
        std::string problem, warning;
        EXPECT_FALSE(RestoreSnapshot(*target.Machine, c.bytes, "s.zsn", problem, warning)) << c.message;
        EXPECT_EQ(problem, c.message);
        EXPECT_TRUE(SnapshotBytes(*target.Machine) == before) << c.message << ": the machine changed";
    }
    TTestMachine target;
    std::string problem, warning;
    EXPECT_FALSE(LoadSnapshot(*target.Machine, "/nonexistent/s.zsn", problem, warning));
    EXPECT_EQ(problem, "cannot open the snapshot /nonexistent/s.zsn");
}
