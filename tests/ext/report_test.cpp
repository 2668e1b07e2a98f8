/*
 * Checks the text of the score table, the messages about ships left out of a tally, and the score
 * worked out from ship counts. Table tests fill a ScoreTally and ScoreLabels by hand and pass them
 * through Written, which collects the output in memory for an exact comparison. The message test
 * swaps the console for a temporary file and reads the captured log. The last test loads a
 * generated game and compares two ways of reaching the same score.
 */
#include "kit/ext/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/data/loadseq.h"
#include "tests/support/kittest.h"
#include "tools/samplegame.h"

using namespace hostkit;

namespace {

// Everything a table writes to its streams, as one text; `slots` names which
// entries of the stream list are the one memory stream and which are null.
std::string Written(const ScoreTally& tally, const ScoreLabels& labels, ScoreLayout layout,
                    const std::vector<bool>& slots) {
    // open_memstream sets data and size through these pointers, so both must outlive the stream.
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    std::vector<FILE*> streams;
    for (bool used : slots) streams.push_back(used ? out : nullptr);
    WriteScoreTable(tally, labels, layout, streams.data(), streams.size());
    // The buffer and its size are only sure to be current after a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller and is freed below.
    fclose(out);
    std::string text(data, size);
    free(data);
    return text;
}

// One byte per column, so n is both the length of the string and the width drawn.
std::string Bars(int n) { return std::string(static_cast<size_t>(n), '\xC4'); }

// Races 1, 4 and 11 with ships; race 6 holds a count but no score, as no
// tally makes it, and must still not be listed.
ScoreTally SmallTally() {
    // The first index is the race and the second the tech level, with level 0 holding the race's
    // total and race 0 the sums over races. Counts not set here start at zero and print as 0.
    ScoreTally t;
    t.ShipCount[1][10] = 1;
    t.ShipCount[1][1] = 1;
    t.ShipCount[1][0] = 2;
    // Two ships of levels 10 and 1 score 10 + 1 = 11.
    t.RaceScore[1] = 11;
    t.ShipCount[4][7] = 1;
    t.ShipCount[4][0] = 1;
    t.RaceScore[4] = 7;
    t.ShipCount[11][10] = 1;
    t.ShipCount[11][0] = 1;
    // Seven digits fill the score column completely, leaving no blank after the bar.
    t.RaceScore[11] = 1234567;
    // These three ships are not in the race 0 sums below, so the totals line stays at 4.
    t.ShipCount[6][0] = 3;
    t.ShipCount[0][10] = 2;
    t.ShipCount[0][7] = 1;
    t.ShipCount[0][1] = 1;
    t.ShipCount[0][0] = 4;
    return t;
}

ScoreLabels SmallLabels() {
    ScoreLabels labels{};
    labels[1] = "Aurelian";
    labels[4] = "Dorathi";
    // Race 6 has a label too, so a missing name cannot be what keeps it off the table.
    labels[6] = "Fenwrith";
    labels[11] = "Kethran";
    return labels;
}

TEST(ScoreReport, EachPartGoesToEveryStreamBeforeTheNextPart) {
    // The bars follow the column widths: 12 for the race, 7 for the total, ten level columns of 4,
    // and 7 for the score.
    const std::string fullSeparator = Bars(12) + "\xC5" + Bars(7) + [] {
        std::string s;
        for (int i = 0; i < 10; ++i) s += "\xC5" + Bars(4);
        return s;
    }() + "\xC5" + Bars(7) + "\n";
    const std::string shortSeparator = Bars(12) + "\xC5" + Bars(7) + "\xC5" + Bars(7) + "\n";
    // The parts are cut where the writer changes stream: the separator under the heading belongs
    // to the heading, and the one above the totals belongs to the totals.
    struct Case {
        ScoreLayout Layout;
        std::string Heading;
        std::vector<std::string> Races;
        std::string Totals;
    };
    // Literals are split between \xB3 and 1234567 because a hex escape takes in all hex digits
    // that follow it. The totals line ends after the last bar, with no score.
    const Case cases[] = {
        {SCORE_FULL,
         "race        \xB3 total \xB3 10 \xB3  9 \xB3  8 \xB3  7 \xB3  6 \xB3  5 \xB3  4 \xB3  3 "
         "\xB3  2 \xB3  1 \xB3  score\n" +
             fullSeparator,
         {"Aurelian    \xB3     2 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 "
          "\xB3  0 \xB3  1 \xB3     11\n",
          "Dorathi     \xB3     1 \xB3  0 \xB3  0 \xB3  0 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  0 "
          "\xB3  0 \xB3  0 \xB3      7\n",
          "Kethran     \xB3     1 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 \xB3  0 "
          "\xB3  0 \xB3  0 \xB3"
          "1234567\n"},
         fullSeparator +
             "total       \xB3     4 \xB3  2 \xB3  0 \xB3  0 \xB3  1 \xB3  0 \xB3  0 \xB3  0 \xB3  "
             "0 \xB3  0 \xB3  1 \xB3\n"},
        {SCORE_SHORT,
         "race        \xB3 ships \xB3  score\n" + shortSeparator,
         {"Aurelian    \xB3     2 \xB3     11\n", "Dorathi     \xB3     1 \xB3      7\n",
          "Kethran     \xB3     1 \xB3"
          "1234567\n"},
         shortSeparator + "total       \xB3     4 \xB3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Layout == SCORE_FULL ? "full" : "short");
        // One stream alone: the table itself.
        std::string table = c.Heading;
        for (const std::string& r : c.Races) table += r;
        table += c.Totals;
        EXPECT_EQ(Written(SmallTally(), SmallLabels(), c.Layout, {true}), table);
        // The same stream twice, with a null between: every part twice in a
        // row shows the order the report stream and the log get them in.
        std::string twice = c.Heading + c.Heading;
        for (const std::string& r : c.Races) twice += r + r;
        twice += c.Totals + c.Totals;
        EXPECT_EQ(Written(SmallTally(), SmallLabels(), c.Layout, {true, false, true}), twice);
        EXPECT_EQ(Written(SmallTally(), SmallLabels(), c.Layout, {false, false}), "");
    }
}

TEST(ScoreReport, NoRaceListedLeavesHeadingAndTotals) {
    // With no score set, no race is listed, so the two separators stand directly one under the
    // other.
    const ScoreTally empty;
    std::string table = Written(empty, SmallLabels(), SCORE_SHORT, {true});
    EXPECT_EQ(table, "race        \xB3 ships \xB3  score\n" + Bars(12) + "\xC5" + Bars(7) + "\xC5" +
                         Bars(7) + "\n" + Bars(12) + "\xC5" + Bars(7) + "\xC5" + Bars(7) +
                         "\ntotal       \xB3     0 \xB3\n");
}

TEST(ScoreReport, LabelsOfAnyLengthAreWrittenWhole) {
    const std::string longLabel(400, 'L');
    struct Case {
        const char* Label;
        std::string Line;
    };
    // A label is padded to 12 columns, and a null one becomes 12 blanks. A longer one is not cut;
    // it pushes the rest of the line to the right.
    const Case cases[] = {
        {nullptr, "            \xB3     1 \xB3      3\n"},
        {"Twelve-chars", "Twelve-chars\xB3     1 \xB3      3\n"},
        {"Thirteen-char", "Thirteen-char\xB3     1 \xB3      3\n"},
        {longLabel.c_str(), longLabel + "\xB3     1 \xB3      3\n"},
    };
    ScoreTally t;
    t.ShipCount[2][3] = t.ShipCount[2][0] = 1;
    t.RaceScore[2] = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line.substr(0, 20));
        ScoreLabels labels{};
        labels[2] = c.Label;
        std::string out = Written(t, labels, SCORE_SHORT, {true, true});
        // The line to each of the two streams, nothing cut.
        EXPECT_NE(out.find(c.Line + c.Line), std::string::npos) << out;
    }
}

TEST(ScoreReport, LeftOutShipText) {
    struct Case {
        TallyLeftOut Ship;
        const char* Text;
    };
    // The verdict picks the words before the value. The last case has the longest numbers, five
    // digits for the ship and ten for the value, and must still fit in kLeftOutTextSize.
    const Case cases[] = {
        {{7, TALLY_BAD_OWNER, 12}, "ship 7 left out of the scores: owner 12"},
        {{500, TALLY_BAD_HULL, 65535}, "ship 500 left out of the scores: hull 65535"},
        {{1, TALLY_BAD_TECH_LEVEL, 0}, "ship 1 left out of the scores: hull tech level 0"},
        {{65535, TALLY_BAD_TECH_LEVEL, 4294967295ul},
         "ship 65535 left out of the scores: hull tech level 4294967295"},
    };
    for (const Case& c : cases) {
        char text[kLeftOutTextSize];
        EXPECT_STREQ(LeftOutShipText(c.Ship, text), c.Text);
    }
}

class ScoreReportKit : public KitTest {};

TEST_F(ScoreReportKit, KeptShipsNamedAndTheRestCounted) {
    struct Case {
        unsigned LeftOut;
        unsigned Named;
        const char* Summary;  // null: none
    };
    // Up to the kept number there is no summary line. With 400 left out, 10 are named and 390 are
    // counted.
    const Case cases[] = {
        {0, 0, nullptr},
        {1, 1, nullptr},
        {kTallyLeftOutKept, kTallyLeftOutKept, nullptr},
        {kTallyLeftOutKept + 1, kTallyLeftOutKept,
         "Warning: 1 more ships left out of the scores\n"},
        {400, kTallyLeftOutKept, "Warning: 390 more ships left out of the scores\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LeftOut);
        ScoreTally t;
        t.LeftOut = c.LeftOut;
        // Every slot is filled even when LeftOut is 0 or 1, so the report must go by LeftOut and
        // not by what the slots hold.
        for (unsigned i = 0; i < kTallyLeftOutKept; ++i)
            t.LeftOutShips[i] = {static_cast<uint16_t>(10 + i), TALLY_BAD_HULL, 200 + i};
        CapturedLog log;
        log.Start();
        FILE* quiet = tmpfile();
        // SetMessageConsole returns the stream it replaces. That one is put back before the
        // temporary file is closed, so the console is not left pointing at a closed stream.
        FILE* console = SetMessageConsole(quiet);
        ReportLeftOutShips(t);
        SetMessageConsole(console);
        fclose(quiet);
        std::string expected;
        for (unsigned i = 0; i < c.Named; ++i)
            expected += "Warning: ship " + std::to_string(10 + i) +
                        " left out of the scores: hull " + std::to_string(200 + i) + "\n";
        if (c.Summary) expected += c.Summary;
        EXPECT_EQ(log.All(), expected);
        log.Stop();
        // Cleared after the capture has stopped, so the next case starts without a log file.
        LogFile = nullptr;
    }
}

TEST_F(ScoreReportKit, ScoreOfCountsIsTheTallysScore) {
    struct Level {
        uint16_t TechLevel;
        int Squared;
        uint32_t Score;
    };
    // A ship scores its tech level, or the square of it when Squared is 1: level 3 gives 3 or 9.
    const Level levels[] = {{1, 0, 1}, {1, 1, 1}, {3, 0, 3}, {3, 1, 9}, {10, 0, 10}, {10, 1, 100}};
    for (const Level& l : levels)
        EXPECT_EQ(TechLevelScore(l.TechLevel, l.Squared), l.Score)
            << l.TechLevel << " " << l.Squared;

    // The score comes from the counts per level; the total in slot 0 adds nothing, even at 40.
    ShipCountRow onlyTotal{};
    onlyTotal[0] = 40;
    EXPECT_EQ(ShipCountScore(onlyTotal, 0), 0u);

    ASSERT_TRUE(WriteSampleGame(game.path(), MakeSampleGame(480, 5)));
    ASSERT_EQ(LoadGlobalData(), 1);
    ASSERT_EQ(LoadGameData(), 1);
    for (int squared = 0; squared <= 1; ++squared) {
        ScoreTally t = TallyShips(squared);
        for (size_t r = 0; r <= kScoreRaces; ++r) {
            // For row 0 the expected score is added up from the races. This works because a score
            // is a sum over ships, so scoring the summed counts equals summing the scores.
            uint32_t expected = r == 0 ? 0 : t.RaceScore[r];
            if (r == 0)
                for (size_t k = 1; k <= kScoreRaces; ++k) expected += t.RaceScore[k];
            EXPECT_EQ(ShipCountScore(t.ShipCount[r], squared), expected) << r << " " << squared;
        }
    }
}

}  // namespace
