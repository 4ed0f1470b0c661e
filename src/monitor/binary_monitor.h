// TBinaryMonitor: VICE's binary monitor protocol (version 2) over the monitor core. It turns the
// bytes a client sends into actions and answers, and reports stops as events; the server
// (binary_server.h) moves the bytes. Every request is answered: a malformed one (short body, bad
// value, unknown command, other API version, oversized) with its error code, and the connection
// goes on. As in VICE, any request stops the machine; Exit runs it on.
//
// Memory spaces: only the computer's (0). Banks: 0 "cpu" (also "default"), 1 "ram", 2 "rom", 3 "io".
// Registers: A (0), X (1), Y (2), PC (3), SP (4), FL (5), the port's 00 (0x37) and 01 (0x38).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/binary_protocol.h"

class TMonitor;

class TBinaryMonitor {
  public:
    explicit TBinaryMonitor(TMonitor& monitor) : Monitor(monitor) {}

    // A client's bytes; returns what to send back.
    std::string Receive(std::string_view bytes);
    // After the machine ran: the events of a stop that happened meanwhile (checkpoint, registers,
    // stopped), or of a jam.
    std::string Events();
    // A client connected: it starts with empty buffers.
    void Connected();
    // The client went: the machine runs on.
    void Disconnected();

    bool QuitRequested = false;

  private:
    std::string Handle(const binmon::TRequest& r);
    std::string CheckpointBody(uint32_t number, bool hit);
    std::string RegistersBody();
    std::string StoppedEvents();
    void RunOn();

    TMonitor& Monitor;
    binmon::TRequestReader Reader;
    bool Running = true; // as the client last learnt
};
