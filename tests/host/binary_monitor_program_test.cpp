// The program with --binarymonitor: a client on 127.0.0.1 reads the machine's memory and quits it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/rom_env.h"
#include "host/command_line.h"

namespace {

uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

std::string Request(uint8_t command, uint32_t id, const std::string& body) {
    std::string r = {'\x02', '\x02'};
    for (uint32_t v : {uint32_t(body.size()), id})
        for (int i = 0; i < 4; i++)
            r.push_back(char(v >> (8 * i)));
    return r + char(command) + body;
}

// Reads until `want` bytes came or the time is up.
std::string ReadBytes(int fd, size_t want, std::chrono::milliseconds limit) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

} // namespace

TEST(BinaryMonitorOption, TakesAnAddressOnlyWhenOneFollows) {
    struct TCase {
        std::vector<const char*> Args;
        std::string Address, Script;
    };
    const TCase cases[] = {
        {{"zantrix", "--binarymonitor"}, "", ""},
        {{"zantrix", "--binarymonitor", "127.0.0.1:6510"}, "127.0.0.1:6510", ""},
        {{"zantrix", "--binarymonitor", "run.qs"}, "", "run.qs"},
        {{"zantrix", "--binarymonitor=localhost:7000"}, "localhost:7000", ""},
    };
    for (const TCase& c : cases) {
        TCommandLine options;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(int(c.Args.size()), c.Args.data(), options, error)) << error;
        EXPECT_TRUE(options.BinaryMonitor);
        EXPECT_EQ(options.BinaryMonitorAddress, c.Address);
        EXPECT_EQ(options.ScriptFile, c.Script);
    }
}

TEST(BinaryMonitorProgram, ClientReadsMemoryAndQuits) {
    ZANTRIX_ROM_FOLDER_OR_SKIP(roms);
    const uint16_t port = FreePort();
    const std::string endpoint = "127.0.0.1:" + std::to_string(port);
    const char* argv[] = {ZANTRIX_BINARY,   "--headless", "--roms", roms.c_str(), "--binarymonitor",
                          endpoint.c_str(), "--frames",   "200000", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZANTRIX_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ), 0);

    int fd = -1;
    for (int attempt = 0; attempt < 200 && fd < 0; attempt++) { // up to ten seconds
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd = s;
        } else {
            close(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (fd >= 0) {
        // Memory get of $A000-$A001 as the processor sees it: the BASIC ROM's cold start vector.
        const std::string body("\x00\x00\xA0\x01\xA0\x00\x00\x00", 8);
        const std::string get = Request(0x01, 5, body);
        send(fd, get.data(), get.size(), MSG_NOSIGNAL);
        const std::string answer = ReadBytes(fd, 12 + 4, std::chrono::seconds(5));
        ASSERT_EQ(answer.size(), 16u);
        EXPECT_EQ(uint8_t(answer[6]), 0x01);
        EXPECT_EQ(uint8_t(answer[7]), 0x00);
        EXPECT_EQ(answer.substr(12), std::string("\x02\x00\x94\xE3", 4));
        const std::string quit = Request(0xBB, 6, "");
        send(fd, quit.data(), quit.size(), MSG_NOSIGNAL);
        EXPECT_EQ(ReadBytes(fd, 12, std::chrono::seconds(5)).size(), 12u);
        close(fd);
    }
    int status = -1;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not quit";
    }
    ASSERT_GE(fd, 0) << "no connection to " << endpoint;
    EXPECT_TRUE(WIFEXITED(status));
}
