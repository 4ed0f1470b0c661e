#include "support/file_handles.h"

#include "common/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(FileHandles, LowestFreeHandleIsHandedOutAndReused) {
    TTempDir dir;
    std::string name = dir.Write("image.d64", "disk");
    uint16_t first = HandleOpen(name);
    uint16_t second = HandleOpen(name);
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    HandleClose(first);
    EXPECT_EQ(HandleOpen(name), 1);
    EXPECT_EQ(HandleOpen(dir.File("missing")), 0); // consumes no handle
    EXPECT_EQ(HandleCreate(dir.File("new")), 3);
    for (uint16_t h : {1, 2, 3})
        HandleClose(h);
    EXPECT_EQ(HandleOpen(name), 1);
    HandleClose(1);
}

TEST(FileHandles, ReadWriteSeekSize) {
    TTempDir dir;
    std::string name = dir.Write("old", "previous contents");
    uint16_t h = HandleCreate(name); // truncates
    ASSERT_NE(h, 0);
    EXPECT_EQ(HandleSize(h), 0);
    EXPECT_EQ(HandleWrite(h, "hello world", 11), 11);
    EXPECT_EQ(HandleSize(h), 11);
    EXPECT_TRUE(HandleSeek(h, 6));
    char buf[16] = {};
    EXPECT_EQ(HandleRead(h, buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(HandleRead(h, buf, 16), 0);
    EXPECT_FALSE(HandleSeek(h, -1));
    EXPECT_TRUE(HandleSeek(h, 0));
    EXPECT_EQ(HandleWrite(h, "J", 1), 1);
    HandleClose(h);
    EXPECT_EQ(dir.Read("old"), "Jello world");

    uint16_t r = HandleOpen(name);
    ASSERT_NE(r, 0);
    EXPECT_EQ(HandleRead(r, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "Jello");
    HandleClose(r);
}

TEST(FileHandles, HandlesThatAreNotOpenGiveFailureResults) {
    char buf[4] = {};
    for (uint16_t h : {uint16_t(0), uint16_t(77), uint16_t(65535)}) {
        EXPECT_EQ(HandleSize(h), -1);
        EXPECT_EQ(HandleRead(h, buf, 4), 0);
        EXPECT_EQ(HandleWrite(h, buf, 4), 0);
        EXPECT_FALSE(HandleSeek(h, 0));
        HandleClose(h); // harmless
    }
    TTempDir dir;
    EXPECT_EQ(HandleCreate(dir.File("no/folder/x")), 0);
    EXPECT_EQ(HandleOpen(dir.Path().string()), 0); // a folder
}

} // namespace
