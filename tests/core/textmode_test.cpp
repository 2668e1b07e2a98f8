/*
 * Checks the text-mode translation of OpenStream and WrapTextStream: reading drops carriage
 * returns and ends at byte 26, writing turns each line feed into CR LF, and binary mode changes
 * nothing. Files are written raw through GameDir, read through the stream under test and compared,
 * or the other way round for writing. The block tests compare against ByteByByte, a plain model of
 * the reading rules, using several read sizes. The last tests cover ownership of a wrapped stream,
 * read errors and failed opens.
 */
#include "kit/core/textmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"

using namespace hostkit;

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
    // The literal is split after \x1a because a hex escape takes in all hex digits that follow,
    // and the "af" of "after" would become part of it.
    dir.WriteText("t.txt", std::string("a\r\nb\r\r\nc\x1a"
                                       "after\n",
                                       14));
    FILE* f = OpenStream(dir.File("t.txt").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "a\nb\nc");
    EXPECT_TRUE(feof(f));
    // Another read after the end must not carry on with the bytes behind the mark.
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
    // The last line has no line feed in the file, and none is added on reading.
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
    // Byte \263 lies above 127 and must pass unchanged. Both line feeds are translated, so the
    // empty line becomes a CR LF of its own.
    fprintf(f, "%s\n\n", "race \263");
    // A carriage return without a line feed is written as it is; only line feeds are expanded.
    fputs("x\ry\n", f);
    fclose(f);
    EXPECT_EQ(dir.ReadText("w.txt"), "race \263\r\n\r\nx\ry\r\n");
}

TEST(TextMode, BinaryModePassesBytesUnchanged) {
    GameDir dir;
    // The length is given because these five bytes hold everything text mode would alter: a CR LF
    // pair, byte 26 and a bare line feed behind it.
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

// ---- Reading in blocks -------------------------------------------------------
// The translation must not depend on where stdio's blocks or the caller's
// reads end; each file is compared with a byte-by-byte reading of its text.

std::string ByteByByte(const std::string& raw) {
    // The expected result, worked out without any stream: stop at the first byte 26, leave out
    // each CR and keep the rest. For example, "a\r\r\nb" gives "a\nb".
    std::string out;
    for (char ch : raw) {
        if (ch == '\x1a') break;
        if (ch != '\r') out += ch;
    }
    return out;
}

std::string ReadInPieces(FILE* f, size_t piece) {
    std::string s;
    std::vector<char> buf(piece);
    size_t n;
    while ((n = fread(buf.data(), 1, piece, f)) > 0) s.append(buf.data(), n);
    return s;
}

std::string ReadLines(FILE* f) {
    std::string s;
    // Lines longer than 299 characters, such as the long runs of y, arrive in several pieces.
    // Joining the pieces gives the same text, and no test file holds a zero byte that would cut
    // one short.
    char line[300];
    while (fgets(line, sizeof line, f)) s += line;
    return s;
}

TEST(TextMode, BlocksTranslateAsByteByByteWhereverTheyEnd) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"only CRs", std::string(20000, '\r')},
        {"CRs then text", std::string(20000, '\r') + "x\r\n"},
        {"CR CR LF", "a\r\r\nb\r\r\r\n\r"},
        {"mark first", std::string("\x1a") + "never"},
        {"ends on a CR", "line\r\nlast\r"},
    };
    // Long files whose CRs, marks and line ends fall on and around the
    // block sizes of stdio (4096, 8192).
    for (size_t at :
         {size_t{4095}, size_t{4096}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{12287}}) {
        std::string lines;
        while (lines.size() < 30000)
            lines += "Hull = " + std::to_string(lines.size() % 105) + "\r\n";
        std::string cr = lines;
        // The CR is inserted at the position and moves the rest along by one, while the mark below
        // replaces the byte there, so that everything from that position on must vanish.
        cr.insert(at, "\r");
        files.push_back({"CR at " + std::to_string(at), cr});
        std::string mark = lines;
        mark[at] = '\x1a';
        files.push_back({"mark at " + std::to_string(at), mark});
        // A run of 9000 CRs is longer than a block of 8192, so a whole block can translate to no
        // characters at all. That must not be taken for the end of the file, as "z" and a line end
        // still follow.
        std::string crs = std::string(at, 'y') + std::string(9000, '\r') + "z\r\n";
        files.push_back({"CR run from " + std::to_string(at), crs});
    }
    GameDir dir;
    for (const auto& [name, raw] : files) {
        dir.WriteText("t.txt", raw);
        const std::string want = ByteByByte(raw);
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{50000}}) {
            // The file is opened anew for each piece size, since the previous pass read it to its
            // end. Pieces of 50000 exceed each file, so one read asks for more than there is.
            FILE* f = OpenStream(dir.File("t.txt").c_str(), "rt");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(ReadInPieces(f, piece), want) << name << ", pieces of " << piece;
            EXPECT_TRUE(feof(f)) << name;
            EXPECT_FALSE(ferror(f)) << name;
            fclose(f);
        }
        FILE* f = OpenStream(dir.File("t.txt").c_str(), "rt");
        EXPECT_EQ(ReadLines(f), want) << name << ", by lines";
        fclose(f);
    }
}

TEST(TextMode, ALentStreamStandsJustBehindTheMark) {
    GameDir dir;
    dir.WriteText("t.txt", std::string("ab\r\ncd\x1a"
                                       "rest",
                                       11));
    FILE* raw = fopen(dir.File("t.txt").c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    // With 0 as second argument, closing the text stream leaves raw open. The text stream must
    // also leave raw's position right behind byte 26, however far it read ahead, so the next read
    // from raw gives "rest".
    FILE* text = WrapTextStream(raw, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ReadAll(text), "ab\ncd");
    fclose(text);
    EXPECT_EQ(ReadInPieces(raw, 16), "rest");
    fclose(raw);
}

TEST(TextMode, AReadErrorIsAnErrorNotAnEnd) {
    GameDir dir;
    // Reading a directory fails with an error on this system.
    FILE* raw = fopen(dir.path().c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    // With 1 as second argument the test closes only the text stream and leaves raw to it.
    FILE* text = WrapTextStream(raw, 1);
    ASSERT_NE(text, nullptr);
    char line[16];
    EXPECT_EQ(fgets(line, sizeof line, text), nullptr);
    // fgets returns null both at the end and on an error, so only ferror shows that the failure of
    // the raw stream was passed on.
    EXPECT_TRUE(ferror(text));
    fclose(text);
}

TEST(TextMode, MissingFileAndBadModeGiveNull) {
    GameDir dir;
    EXPECT_EQ(OpenStream(dir.File("none").c_str(), "rt"), nullptr);
    EXPECT_EQ(OpenStream(dir.File("none").c_str(), "x"), nullptr);
    EXPECT_EQ(OpenStream(nullptr, "rb"), nullptr);
}

}  // namespace
