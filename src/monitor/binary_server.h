// TBinaryServer: the TCP side of the binary monitor. It listens on a loopback address only
// ("127.0.0.1:6502" by default, as VICE), serves one client at a time (a second one is closed at
// once) and never blocks longer than a poll's time limit. A client that stops reading while more
// than kMaxBacklog bytes wait for it is dropped.
#pragma once
#include <cstdint>
#include <string>

#include "monitor/binary_monitor.h"

class TBinaryServer {
  public:
    static constexpr size_t kMaxBacklog = 16u << 20;

    explicit TBinaryServer(TMonitor& monitor) : Protocol(monitor) {}
    ~TBinaryServer();
    TBinaryServer(const TBinaryServer&) = delete;
    TBinaryServer& operator=(const TBinaryServer&) = delete;

    // "ADDR:PORT", "ADDR" or "" (the default); the address must be a loopback one (127.x.x.x or
    // "localhost"). Port 0 takes a free port (see Port). False with the reason.
    bool Listen(const std::string& spec, std::string& error);
    // Accepts, reads and answers, and sends the events of a stop; waits up to timeoutMs for a
    // client's bytes.
    void Poll(int timeoutMs);
    uint16_t Port() const { return BoundPort; }
    bool HasClient() const { return Client >= 0; }

    TBinaryMonitor Protocol;

  private:
    void Drop();
    void Send(const std::string& bytes);

    int Listener = -1;
    int Client = -1;
    uint16_t BoundPort = 0;
    std::string Outgoing;
};

// Parses "ADDR:PORT" / "ADDR" / "" into a loopback IPv4 address (host order) and a port; false
// with the reason for another address or a bad port.
bool ParseLoopbackEndpoint(const std::string& spec, uint32_t& address, uint16_t& port, std::string& error);
