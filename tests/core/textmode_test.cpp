#include "kit/core/textmode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixture.h"

namespace {

std::string ReadAll(FILE* f) {
    std::string s;
    char buf[7];  // small, so translation crosses buffer edges
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

TEST(TextMode, ReadingDropsCarriageReturnsAndStopsAtByte26) {
    GameDir dir;
    dir.WriteText("t.txt", std::string("a\r\nb\r\r\nc\x1a" "after\n", 14));
    FILE* f = OpenStream(dir.File("t.txt").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "a\nb\nc");
    EXPECT_TRUE(feof(f));
    EXPECT_EQ(fgetc(f), EOF);
    fclose(f);
}

TEST(TextMode, LinesReadWithFgets) {
    GameDir dir;
    dir.WriteText("t.txt", "one\r\ntwo\r\nlast");
    FILE* f = OpenStream(dir.File("t.txt").c_str(), "rt");
    char line[16];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "two\n");
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(fgets(line, sizeof line, f), nullptr);
    EXPECT_TRUE(feof(f));
    EXPECT_FALSE(ferror(f));
    fclose(f);
}

TEST(TextMode, WritingTurnsLineFeedIntoCrLf) {
    GameDir dir;
    FILE* f = OpenStream(dir.File("w.txt").c_str(), "wt");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%s\n\n", "race \263");
    fputs("x\ry\n", f);
    fclose(f);
    EXPECT_EQ(dir.ReadText("w.txt"), "race \263\r\n\r\nx\ry\r\n");
}

TEST(TextMode, BinaryModePassesBytesUnchanged) {
    GameDir dir;
    const std::string bytes("a\r\n\x1a\n", 5);
    FILE* w = OpenStream(dir.File("b.bin").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), w);
    fclose(w);
    EXPECT_EQ(dir.ReadText("b.bin"), bytes);
    FILE* r = OpenStream(dir.File("b.bin").c_str(), "rb");
    EXPECT_EQ(ReadAll(r), bytes);
    fclose(r);
}

TEST(TextMode, AppendKeepsContents) {
    GameDir dir;
    dir.WriteText("a.txt", "old\r\n");
    FILE* f = OpenStream(dir.File("a.txt").c_str(), "at");
    fputs("new\n", f);
    fclose(f);
    EXPECT_EQ(dir.ReadText("a.txt"), "old\r\nnew\r\n");
}

TEST(TextMode, MissingFileAndBadModeGiveNull) {
    GameDir dir;
    EXPECT_EQ(OpenStream(dir.File("none").c_str(), "rt"), nullptr);
    EXPECT_EQ(OpenStream(dir.File("none").c_str(), "x"), nullptr);
    EXPECT_EQ(OpenStream(nullptr, "rb"), nullptr);
}

}  // namespace
