// PSID/RSID tune files: header, driver mode and the choice of the driver's memory area.
#pragma once
#include <cstdint>
#include <string>

enum class TTuneMode : uint8_t {
    DriverB = 0,   // PSID version 2-4 without flags bit 1
    DriverA = 1,   // PSID version 1, or version 2-4 with flags bit 1
    RsidA = 2,     // RSID: driver A, every song timed by the CIA
    RsidBasic = 3, // RSID with flags bit 1: a BASIC program, driver at $0400
};

struct TTune {
    bool Rsid = false;
    uint16_t Version = 0;
    uint16_t LoadAddress = 0;
    uint16_t InitAddress = 0;
    uint16_t PlayAddress = 0;
    uint16_t Songs = 0;
    uint16_t StartSong = 0;
    uint32_t Speed = 0; // bit n: song n+1 timed by CIA 1 timer A
    std::string Name, Author, Released;
    uint16_t Flags = 0;
    uint8_t StartPage = 0; // driver area: 0 = find one, $FF = none
    uint8_t PageLength = 0;
    TTuneMode Mode = TTuneMode::DriverB;
    std::string Data; // the bytes stored from the load address upward

    bool Playing = false;     // the driver plays the tune (from its start to the machine's next reset)
    uint16_t CurrentSong = 0; // the song it plays, 1-based
};

// Reads header and data of a tune file. Rejects files that are no tune, unsupported
// versions and flags, and data that would not fit below $10000.
bool ParseTune(const std::string& file, TTune& tune);

// Decides the driver's area in pages. Returns false when there is none or it is shorter
// than two pages; otherwise sets tune.StartPage and tune.PageLength to the area.
bool ChooseDriverArea(TTune& tune);
