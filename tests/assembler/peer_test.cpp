// Our encodings against a peer assembler (Debian's 64tass) on the same program, transliterated:
// every documented opcode in every addressing mode (NOP aside: ours assembles NOP to the lowest
// opcode of the table, $1A), branches both ways up to their limits, the zero-page versus
// absolute choice for values, backward and forward labels, and the data directives.
#include "assemble_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PeerAssemblerTest, EveryDocumentedOpcodeMatches64tass) {
    if (std::system("command -v 64tass >/dev/null 2>&1") != 0) GTEST_SKIP() << "64tass is not installed";
    const std::string fixtures = ZANTRIX_SOURCE_DIR "/tests/fixtures/assembler/";
    const std::string peerOut =
        (std::filesystem::temp_directory_path() / ("zantrix_peer_" + std::to_string(getpid()) + ".prg"))
            .string();
    const std::string command = "64tass -q -o '" + peerOut + "' '" + fixtures + "peer_opcodes.64tass'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string peer = ReadWhole(peerOut);
    std::filesystem::remove(peerOut);

    const TAsmResult ours = AssembleText(ReadWhole(fixtures + "peer_opcodes.asm"));
    ASSERT_TRUE(ours.Ok) << ours.Errors;
    ASSERT_EQ(ours.File.size(), peer.size());
    for (size_t i = 0; i < peer.size(); ++i)
        ASSERT_EQ(int(ours.File[i]), int(uint8_t(peer[i]))) << "first difference at file offset " << i;
}

} // namespace
