#include "drive_fixture.h"
#include "media/serial_bus.h"

class SerialBusTest : public DriveTest {
  protected:
    // Sends a name under an open on a channel, the last byte with the end flag, as the KERNAL does.
    uint8_t Open(int channel, const std::string& name) {
        EXPECT_EQ(Bus.Command(0x28), bus::kOk);
        EXPECT_EQ(Bus.Secondary(uint8_t(0xF0 | channel)), bus::kOk);
        uint8_t status = 0;
        for (size_t i = 0; i < name.size(); ++i)
            status |= Bus.SendByte(uint8_t(name[i]), i + 1 == name.size());
        EXPECT_EQ(Bus.Command(0x3F), bus::kOk);
        return status;
    }
    // TALK, data secondary, bytes until a status other than 0, UNTALK.
    Bytes Talk(int channel, uint8_t& last) {
        Bytes data;
        EXPECT_EQ(Bus.Command(0x48), bus::kOk);
        EXPECT_EQ(Bus.Secondary(uint8_t(0x60 | channel)), bus::kOk);
        uint8_t byte;
        do {
            last = Bus.ReceiveByte(byte);
            if (last == bus::kOk || last == bus::kEndOfFile) data.push_back(byte);
        } while (last == bus::kOk && data.size() < 100000);
        EXPECT_EQ(Bus.Command(0x5F), bus::kOk);
        return data;
    }
    void Close(int channel) {
        Bus.Command(0x28);
        Bus.Secondary(uint8_t(0xE0 | channel));
        Bus.Command(0x3F);
    }
    TSerialBus Bus{Drive};
};

TEST_F(SerialBusTest, CommandsAndSecondariesAnswerByBusState) {
    struct {
        uint8_t byte, status;
    } commands[] = {{0x29, bus::kNotPresent}, {0x49, bus::kNotPresent}, {0x48, bus::kOk},
                    {0x28, bus::kOk},         {0x3F, bus::kOk},         {0x5F, bus::kOk},
                    {0x38, bus::kNotPresent}, {0x58, bus::kNotPresent}, {0x3E, bus::kNotPresent},
                    {0x60, bus::kBadState}};
    for (auto c : commands)
        EXPECT_EQ(Bus.Command(c.byte), c.status) << std::hex << int(c.byte);

    Bus.Command(0x28);
    for (uint8_t sa : {0x60, 0xE2, 0xF2})
        EXPECT_EQ(Bus.Secondary(sa), bus::kOk) << int(sa);
    EXPECT_EQ(Bus.Secondary(0x72), bus::kBadState);
    Bus.Command(0x48);
    EXPECT_EQ(Bus.Secondary(0x62), bus::kOk);
    EXPECT_EQ(Bus.Secondary(0xF2), bus::kBadState);
    Bus.Command(0x29);
    EXPECT_EQ(Bus.Secondary(0x60), bus::kBadState);
    // A byte in out of sequence fails with A = 0.
    Bus.Command(0x28);
    uint8_t byte = 0x77;
    EXPECT_EQ(Bus.ReceiveByte(byte), bus::kBadState);
    EXPECT_EQ(byte, 0);
    Bus.Command(0x48);
    EXPECT_EQ(Bus.SendByte(1, false), bus::kBadState);
}

TEST_F(SerialBusTest, LoadAndSaveRunThroughTheBus) {
    std::string image = MakeImage({{"file", Pattern(700)}});
    // Without a disk the open finds no device; the drive is still there to talk to.
    EXPECT_EQ(Open(0, "FILE"), bus::kNotPresent);
    Drive.ImageName = image;
    EXPECT_EQ(Open(0, "FILE"), bus::kOk);
    uint8_t last;
    EXPECT_EQ(Talk(0, last), Pattern(700));
    EXPECT_EQ(last, bus::kEndOfFile);
    Close(0);
    EXPECT_EQ(Open(0, "NOPE"), bus::kFileNotFound);
    Bytes status = Talk(15, last);
    EXPECT_EQ(std::string(status.begin(), status.end()), "62,FILE NOT FOUND,00,00\r");

    // SAVE: open on channel 1, the data after LISTEN with secondary $61, then close.
    Bytes data = Pattern(400, 9);
    EXPECT_EQ(Open(1, "SAVED"), bus::kOk);
    Bus.Command(0x28);
    Bus.Secondary(0x61);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(Bus.SendByte(data[i], i + 1 == data.size()), bus::kOk);
    Bus.Command(0x3F);
    Close(1);
    // Another channel reads, unless the name asks for a write: the file exists.
    EXPECT_EQ(Open(2, "SAVED,P,R"), bus::kOk);
    EXPECT_EQ(Talk(2, last), data);
    EXPECT_EQ(Open(3, "SAVED,S,W"), bus::kBadState);
    EXPECT_EQ(Drive.StatusText(), "63,FILE EXISTS,00,00\r");
}

TEST_F(SerialBusTest, CommandChannelByOpenName) {
    ASSERT_TRUE(Attach(MakeImage({{"hello", Pattern(10)}})));
    EXPECT_EQ(Open(15, "S:HELLO"), bus::kOk);
    uint8_t last;
    // Commands set no status: the power-on message is still there, then the text is used up.
    Bytes status = Talk(15, last);
    EXPECT_EQ(std::string(status.begin(), status.end()), "73,CBM DOS V2.6 1541,00,00\r");
    EXPECT_EQ(last, bus::kEndOfFile);
    status = Talk(15, last);
    EXPECT_EQ(std::string(status.begin(), status.end()), "00, OK,00,00\r");
    EXPECT_EQ(Open(0, "HELLO"), bus::kFileNotFound);
}
