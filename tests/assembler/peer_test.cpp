// Our encodings against a peer assembler (Debian's 64tass) on the same program, transliterated:
// every documented opcode in every addressing mode (NOP aside: ours assembles NOP to the lowest
// opcode of the table, $1A), branches both ways up to their limits, the zero-page versus
// absolute choice for values, backward and forward labels, and the data directives.
#include "assemble_helper.h"

#include "common/peer_tools.h"
#include "common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PeerAssemblerTest, EveryDocumentedOpcodeMatches64tass) {
    ZANTRIX_TOOL_OR_SKIP("64tass");
    const std::string fixtures = ZANTRIX_SOURCE_DIR "/tests/fixtures/assembler/";
    const TTempDir scratch("peer");
    const std::string peerOut = scratch.File("peer.prg");
    const std::string command = "64tass -q -o '" + peerOut + "' '" + fixtures + "peer_opcodes.64tass'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string peer = ReadWholeFile(peerOut);

    const TAsmResult ours = AssembleText(ReadWholeFile(fixtures + "peer_opcodes.asm"));
    ASSERT_TRUE(ours.Ok) << ours.Errors;
    ASSERT_EQ(ours.File.size(), peer.size());
    for (size_t i = 0; i < peer.size(); ++i)
        ASSERT_EQ(int(ours.File[i]), int(uint8_t(peer[i]))) << "first difference at file offset " << i;
}

} // namespace
