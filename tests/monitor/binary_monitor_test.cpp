// A client of the binary monitor written from VICE's description of the protocol: requests are framed
// here byte by byte, independently of the server's own framing code.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/temp_dir.h"
#include "common/test_machine.h"
#include "monitor/binary_monitor.h"
#include "monitor/binary_server.h"
#include "monitor/monitor.h"
#include "video/vic.h"

namespace {

// Bytes of a literal, zero bytes included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::string Le16(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string Le32(uint32_t v) {
    return Le16(v) + Le16(v >> 16);
}

std::string Request(uint8_t command, uint32_t id, const std::string& body, uint8_t api = 2) {
    return std::string(1, '\x02') + char(api) + Le32(uint32_t(body.size())) + Le32(id) + char(command) + body;
}

struct TResponse {
    uint8_t Type = 0, Error = 0;
    uint32_t Id = 0;
    std::string Body;
};

uint32_t U16(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t U32(const std::string& s, size_t at) {
    return U16(s, at) | U16(s, at + 2) << 16;
}

// Splits a byte stream into responses (12-byte header: STX, API, length, type, error, request id).
std::vector<TResponse> Responses(const std::string& bytes) {
    std::vector<TResponse> out;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
        EXPECT_EQ(bytes[at], '\x02');
        EXPECT_EQ(bytes[at + 1], '\x02');
        const uint32_t length = U32(bytes, at + 2);
        if (at + 12 + length > bytes.size()) break;
        out.push_back({uint8_t(bytes[at + 6]), uint8_t(bytes[at + 7]), U32(bytes, at + 8),
                       bytes.substr(at + 12, length)});
        at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

struct TSession {
    TTestMachine T;
    TMonitor Monitor{*T.Machine};
    TBinaryMonitor Protocol{Monitor};

    std::vector<TResponse> Send(const std::string& bytes) { return Responses(Protocol.Receive(bytes)); }
    TResponse One(uint8_t command, uint32_t id, const std::string& body) {
        const auto r = Send(Request(command, id, body));
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? TResponse{} : r[0];
    }
};

// $1000: LDX #0 / loop: INX / STX $0400 / JMP loop; $1100: JSR $1200 / JMP $1100; $1200: INY / RTS
void PokeProgram(TTestMachine& t) {
    t.Poke(kTestCode, {0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x04, 0x4C, 0x02, 0x10});
    t.Poke(0x1100, {0x20, 0x00, 0x12, 0x4C, 0x00, 0x11});
    t.Poke(0x1200, {0xC8, 0x60});
}

} // namespace

TEST(BinaryMonitor, MemoryRegistersAndInformation) {
    TSession s;
    EXPECT_EQ(s.One(0x81, 7, "").Type, 0x81); // ping
    EXPECT_TRUE(s.Monitor.Stopped());         // any request stops the machine

    // Memory set then get, in RAM (bank 1) and as the processor sees it (bank 0): BASIC ROM at $A000.
    const TResponse set =
        s.One(0x02, 8, std::string("\x00", 1) + Le16(0xA000) + Le16(0xA002) + '\0' + Le16(1) + "abc");
    EXPECT_EQ(set.Error, 0);
    EXPECT_EQ(set.Id, 8u);
    TResponse get = s.One(0x01, 9, std::string("\x00", 1) + Le16(0xA000) + Le16(0xA002) + '\0' + Le16(1));
    EXPECT_EQ(get.Body, Le16(3) + "abc");
    get = s.One(0x01, 10, std::string("\x00", 1) + Le16(0xA000) + Le16(0xA000) + '\0' + Le16(0));
    EXPECT_EQ(get.Body, Le16(1) + "\xB0");

    // Registers set (A and PC), answered with all registers.
    const std::string items =
        std::string("\x03\x00", 2) + Le16(0x42) + std::string("\x03\x03", 2) + Le16(0xC000);
    const TResponse regs = s.One(0x32, 11, std::string("\x00", 1) + Le16(2) + items);
    EXPECT_EQ(regs.Type, 0x31);
    EXPECT_EQ(s.T.Cpu->A, 0x42);
    EXPECT_EQ(s.T.Cpu->PC, 0xC000);
    const uint32_t count = U16(regs.Body, 0);
    bool sawPc = false;
    for (uint32_t i = 0; i < count; i++) {
        const size_t at = 2 + i * 4;
        EXPECT_EQ(regs.Body[at], 3);
        if (regs.Body[at + 1] == 3) sawPc = U16(regs.Body, at + 2) == 0xC000;
    }
    EXPECT_TRUE(sawPc);

    // Registers and banks available name what the other commands take.
    const TResponse available = s.One(0x83, 12, std::string("\x00", 1));
    EXPECT_EQ(U16(available.Body, 0), count);
    EXPECT_EQ(available.Body.substr(2, 6), Bytes("\x04\x00\x08\x01"
                                                 "A\x04"));
    const TResponse banks = s.One(0x82, 13, "");
    EXPECT_NE(banks.Body.find("\x03\x00\x03io", 0), std::string::npos);
    const TResponse palette = s.One(0x91, 14, std::string("\x00", 1));
    EXPECT_EQ(U16(palette.Body, 0), 16u);
    EXPECT_EQ(palette.Body.size(), 2u + 16 * 4);
    const TResponse display = s.One(0x84, 15, std::string("\x01\x00", 2));
    EXPECT_EQ(U32(display.Body, 0), 17u);
    EXPECT_EQ(U32(display.Body, 17), display.Body.size() - 21);
}

// Every malformed request is answered with its error code, and the connection goes on.
// LIN and CYC: the raster line and the cycle in it where the processor stopped.
TEST(BinaryMonitor, RegistersTellWhereTheBeamIs) {
    TSession s;
    PokeProgram(s.T);
    for (int i = 0; i < 100; i++)
        s.T.Machine->RunLine();
    const TResponse regs = s.One(0x31, 1, std::string("\x00", 1));
    uint32_t line = 0xFFFF, cycle = 0xFFFF;
    for (uint32_t i = 0; i < U16(regs.Body, 0); i++) {
        const size_t at = 2 + i * 4;
        if (regs.Body[at + 1] == 0x35) line = U16(regs.Body, at + 2);
        if (regs.Body[at + 1] == 0x36) cycle = U16(regs.Body, at + 2);
    }
    EXPECT_EQ(line, s.T.Machine->VIC->RasterLine);
    EXPECT_GE(line, 90u);
    EXPECT_EQ(cycle, uint32_t(s.T.Machine->LineCycle()));
    EXPECT_LE(cycle, 62u);
    const TResponse available = s.One(0x83, 2, std::string("\x00", 1));
    EXPECT_NE(available.Body.find(Bytes("\x35\x10\x03LIN")), std::string::npos);
    EXPECT_NE(available.Body.find(Bytes("\x36\x10\x03"
                                        "CYC")),
              std::string::npos);
}

TEST(BinaryMonitor, MalformedRequestsAreAnsweredWithErrorCodes) {
    struct TCase {
        const char* What;
        std::string Bytes;
        uint8_t Error;
    };
    const std::string memGet = std::string("\x00", 1) + Le16(0x1000) + Le16(0x1001);
    const TCase cases[] = {
        {"short body", Request(0x01, 1, memGet), 0x80},
        {"unknown command", Request(0x7E, 2, ""), 0x83},
        {"other API version", Request(0x81, 3, "xyz", 1), 0x82},
        {"memory space of a drive", Request(0x01, 4, memGet + '\x01' + Le16(0)), 0x02},
        {"bank unknown", Request(0x01, 5, memGet + '\0' + Le16(9)), 0x81},
        {"end before start", Request(0x01, 6, std::string("\x00", 1) + Le16(5) + Le16(4) + '\0' + Le16(0)),
         0x81},
        {"memory set short of data", Request(0x02, 7, memGet + '\0' + Le16(0) + "a"), 0x80},
        {"checkpoint missing", Request(0x13, 8, Le32(99)), 0x01},
        {"no operation", Request(0x12, 9, Le16(0x1000) + Le16(0x1000) + Bytes("\x01\x01\x00\x00")), 0x81},
        {"register unknown",
         Request(0x32, 10, std::string("\x00", 1) + Le16(1) + Bytes("\x03\x77") + Le16(0)), 0x01},
        {"register item short", Request(0x32, 11, std::string("\x00", 1) + Le16(1) + Bytes("\x02\x00")),
         0x80},
        {"garbage before STX", std::string("hello"), 0x80},
        {"oversized",
         std::string("\x02\x02", 2) + Le32(0x7FFFFFFF) + Le32(12) + '\x01' + std::string(5000, 'x'), 0x80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSession s;
        const auto r = s.Send(c.Bytes);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Error, c.Error);
        // A ping still gets through; the oversized request's body is passed over as it arrives, so
        // there the ping would count as part of it.
        if (c.Bytes.size() > 4096) continue;
        const auto after = s.Send(Request(0x81, 77, ""));
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].Id, 77u);
        EXPECT_EQ(after[0].Error, 0);
    }
}

TEST(BinaryMonitor, CheckpointsStopTheMachineWithEvents) {
    TSession s;
    PokeProgram(s.T);
    // Checkpoint set: exec at $1003, stop, enabled; answered with its description.
    const TResponse set = s.One(0x12, 1, Le16(0x1003) + Le16(0x1003) + Bytes("\x01\x01\x04\x00"));
    ASSERT_EQ(set.Type, 0x11);
    const uint32_t number = U32(set.Body, 0);
    EXPECT_EQ(U16(set.Body, 5), 0x1003u);
    EXPECT_EQ(set.Body[11], 4);
    const std::string condition = "X == $03";
    EXPECT_EQ(s.One(0x22, 2, Le32(number) + char(condition.size()) + condition).Error, 0);
    EXPECT_EQ(s.One(0x22, 3, Le32(number) + "\x03" + "X ?").Error, 0x81);

    auto list = s.Send(Request(0x14, 4, ""));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Type, 0x11);
    EXPECT_EQ(list[1].Body, Le32(1));

    // Exit: answered, then the resumed event.
    auto exit = s.Send(Request(0xAA, 5, ""));
    ASSERT_EQ(exit.size(), 2u);
    EXPECT_EQ(exit[1].Type, 0x63);
    EXPECT_EQ(exit[1].Id, 0xFFFFFFFFu);
    EXPECT_TRUE(s.Protocol.Events().empty());
    ASSERT_TRUE(s.Monitor.RunUntilStopped(20));
    auto events = Responses(s.Protocol.Events());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Type, 0x11);
    EXPECT_EQ(events[0].Body[4], 1); // currently hit
    EXPECT_EQ(U32(events[0].Body, 13), 1u);
    EXPECT_EQ(events[1].Type, 0x31);
    EXPECT_EQ(events[2].Type, 0x62);
    EXPECT_EQ(U16(events[2].Body, 0), 0x1003u);
    EXPECT_EQ(s.T.Cpu->X, 3);
    EXPECT_TRUE(s.Protocol.Events().empty()); // reported once

    // Toggled off and deleted.
    EXPECT_EQ(s.One(0x15, 6, Le32(number) + '\0').Error, 0);
    EXPECT_EQ(s.Monitor.FindCheckpoint(number)->Enabled, false);
    EXPECT_EQ(s.One(0x13, 7, Le32(number)).Error, 0);
    EXPECT_EQ(s.One(0x11, 8, Le32(number)).Error, 0x01);
}

TEST(BinaryMonitor, AdvancesAndRunsUntilReturn) {
    TSession s;
    PokeProgram(s.T);
    s.T.Cpu->PC = 0x1100;
    // Advance 1 over subroutines: the JSR and its subroutine.
    EXPECT_EQ(s.One(0x71, 1, std::string("\x01", 1) + Le16(1)).Type, 0x71);
    ASSERT_TRUE(s.Monitor.RunUntilStopped(20));
    auto events = Responses(s.Protocol.Events());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(U16(events[1].Body, 0), 0x1103u);
    EXPECT_EQ(s.T.Cpu->Y, 1);
    // Into the subroutine, then until its return.
    s.One(0x71, 2, std::string("\x00", 1) + Le16(2));
    ASSERT_TRUE(s.Monitor.RunUntilStopped(20));
    EXPECT_EQ(s.T.Cpu->PC, 0x1200);
    s.Protocol.Events();
    EXPECT_EQ(s.One(0x73, 3, "").Type, 0x73);
    ASSERT_TRUE(s.Monitor.RunUntilStopped(20));
    events = Responses(s.Protocol.Events());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(U16(events[1].Body, 0), 0x1103u);
}

// Dump saves the stopped machine; undump brings it back, answers its PC and keeps the checkpoints
// working. A file that is no snapshot is neither replaced nor loaded.
TEST(BinaryMonitor, DumpAndUndumpSnapshots) {
    TSession s;
    const TTempDir dir;
    PokeProgram(s.T);
    for (int i = 0; i < 100; i++)
        s.T.Machine->RunLine();
    s.One(0x81, 1, ""); // stops the machine
    const uint8_t x = s.T.Cpu->X;
    const uint16_t pc = s.T.Cpu->PC;
    const std::string file = dir.File("a.zsn");
    EXPECT_EQ(s.One(0x41, 2, Bytes("\x00\x00") + char(file.size()) + file).Error, 0);

    s.Send(Request(0xAA, 3, ""));
    for (int i = 0; i < 50; i++)
        s.T.Machine->RunLine();
    s.One(0x81, 4, "");
    EXPECT_NE(s.T.Cpu->X, x);
    EXPECT_EQ(s.One(0x12, 5, Le16(0x0400) + Le16(0x0400) + Bytes("\x01\x01\x02\x00")).Error, 0);
    const TResponse undump = s.One(0x42, 6, char(file.size()) + file);
    EXPECT_EQ(undump.Error, 0);
    EXPECT_EQ(undump.Body, Le16(pc));
    EXPECT_EQ(s.T.Cpu->X, x);
    EXPECT_TRUE(s.Monitor.Stopped());
    s.Send(Request(0xAA, 7, ""));
    ASSERT_TRUE(s.Monitor.RunUntilStopped(5)); // the store watchpoint set before the undump
    EXPECT_EQ(s.Monitor.LastStop().Kind, TStopReport::Checkpoint);

    const std::string text = dir.File("notes.txt");
    {
        FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("keep me", f);
        std::fclose(f);
    }
    EXPECT_EQ(s.One(0x41, 8, Bytes("\x00\x00") + char(text.size()) + text).Error, 0x8F);
    EXPECT_EQ(ReadWholeFile(text), "keep me");
    EXPECT_EQ(s.One(0x42, 9, char(text.size()) + text).Error, 0x8F);
    EXPECT_EQ(s.One(0x42, 10, "").Error, 0x80);
    // The watchpoint still stops the machine after the refused undump.
    s.Send(Request(0xAA, 11, ""));
    ASSERT_TRUE(s.Monitor.RunUntilStopped(5));
    EXPECT_EQ(s.Monitor.LastStop().Kind, TStopReport::Checkpoint);
}

TEST(BinaryServer, ListensOnLoopbackOnly) {
    struct TCase {
        const char* Spec;
        bool Ok;
        uint32_t Address;
        uint16_t Port;
    };
    const TCase cases[] = {
        {"", true, 0x7F000001, 6502},
        {"127.0.0.1:7000", true, 0x7F000001, 7000},
        {"localhost:6510", true, 0x7F000001, 6510},
        {":6503", true, 0x7F000001, 6503},
        {"127.1.2.3", true, 0x7F010203, 6502},
        {"0.0.0.0:6502", false, 0, 0},
        {"192.168.1.1:6502", false, 0, 0},
        {"127.0.0.1:65536", false, 0, 0},
        {"127.0.0.1:x", false, 0, 0},
        {"example.org:6502", false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Spec);
        uint32_t address = 0;
        uint16_t port = 0;
        std::string error;
        EXPECT_EQ(ParseLoopbackEndpoint(c.Spec, address, port, error), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(address, c.Address);
            EXPECT_EQ(port, c.Port);
        }
    }
}

// A client over TCP on 127.0.0.1: one at a time, answered within bounded polls.
TEST(BinaryServer, ServesOneClientOverTcp) {
    TTestMachine t;
    TMonitor monitor(*t.Machine);
    TBinaryServer server(monitor);
    std::string error;
    ASSERT_TRUE(server.Listen("127.0.0.1:0", error)) << error;
    ASSERT_NE(server.Port(), 0);

    auto connectClient = [&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    // Reads until `want` bytes came, polling the server meanwhile; at most two seconds.
    auto readBytes = [&](int fd, size_t want) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            server.Poll(5);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                char buffer[4096];
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
            }
        }
        return got;
    };

    const int client = connectClient();
    const std::string ping = Request(0x81, 0x01020304, "");
    ASSERT_EQ(send(client, ping.data(), ping.size(), 0), ssize_t(ping.size()));
    auto r = Responses(readBytes(client, 12));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Id, 0x01020304u);

    // A second client is closed at once.
    const int second = connectClient();
    EXPECT_EQ(readBytes(second, 1), "");
    close(second);

    // Closing the client runs the machine on.
    EXPECT_TRUE(monitor.Stopped());
    close(client);
    for (int i = 0; i < 100 && server.HasClient(); i++)
        server.Poll(5);
    EXPECT_FALSE(server.HasClient());
    EXPECT_FALSE(monitor.Stopped());
}
