#include "monitor/binary_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool ParseLoopbackEndpoint(const std::string& spec, uint32_t& address, uint16_t& port, std::string& error) {
    std::string host = "127.0.0.1";
    port = 6502;
    if (!spec.empty()) {
        const size_t colon = spec.rfind(':');
        host = spec.substr(0, colon);
        if (colon != std::string::npos) {
            const std::string digits = spec.substr(colon + 1);
            char* end = nullptr;
            const unsigned long p = std::strtoul(digits.c_str(), &end, 10);
            if (digits.empty() || *end || p > 65535) {
                error = "Bad port in " + spec;
                return false;
            }
            port = uint16_t(p);
        }
        if (host.empty()) host = "127.0.0.1";
    }
    if (host == "localhost") host = "127.0.0.1";
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        error = "The binary monitor listens on the loopback address only (127.x.x.x), not " + host;
        return false;
    }
    address = ntohl(a.s_addr);
    return true;
}

TBinaryServer::~TBinaryServer() {
    if (Client >= 0) close(Client);
    if (Listener >= 0) close(Listener);
}

bool TBinaryServer::Listen(const std::string& spec, std::string& error) {
    uint32_t address = 0;
    uint16_t port = 0;
    if (!ParseLoopbackEndpoint(spec, address, port, error)) return false;
    Listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Listener < 0) {
        error = "Cannot open a socket for the binary monitor";
        return false;
    }
    const int yes = 1;
    setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(Listener, 1) != 0) {
        error =
            "The binary monitor cannot listen on " + (spec.empty() ? std::string("127.0.0.1:6502") : spec);
        close(Listener);
        Listener = -1;
        return false;
    }
    socklen_t size = sizeof a;
    getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &size);
    BoundPort = ntohs(a.sin_port);
    return true;
}

void TBinaryServer::Drop() {
    if (Client >= 0) close(Client);
    Client = -1;
    Outgoing.clear();
    Protocol.Disconnected();
}

void TBinaryServer::Send(const std::string& bytes) {
    Outgoing += bytes;
    while (Client >= 0 && !Outgoing.empty()) {
        const ssize_t n = send(Client, Outgoing.data(), Outgoing.size(), MSG_NOSIGNAL);
        if (n > 0) {
            Outgoing.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        Drop();
        return;
    }
    if (Outgoing.size() > kMaxBacklog) Drop();
}

void TBinaryServer::Poll(int timeoutMs) {
    if (Listener < 0) return;
    pollfd fds[2] = {{Listener, POLLIN, 0}, {Client, short(POLLIN | (Outgoing.empty() ? 0 : POLLOUT)), 0}};
    const int count = Client >= 0 ? 2 : 1;
    if (poll(fds, nfds_t(count), timeoutMs) < 0) return;
    if (fds[0].revents & POLLIN) {
        const int s = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0) {
            if (Client >= 0) {
                close(s); // one client at a time
            } else {
                Client = s;
                const int yes = 1;
                setsockopt(Client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                Protocol.Connected();
            }
        }
    }
    if (Client >= 0 && count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(Client, buffer, sizeof buffer, 0);
            if (n > 0) {
                Send(Protocol.Receive(std::string_view(buffer, size_t(n))));
                if (Client < 0) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            Drop(); // closed by the client
            return;
        }
    }
    if (Client >= 0) Send(Protocol.Events());
}
