// The registry of record kinds: names and declarations in order, where each
// record lies in its file, and the stored records that the loaders fill.
#include "kit/data/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit/data/hostio.h"
#include "kit/data/loadseq.h"
#include "kit/data/racename.h"
#include "kit/data/ship.h"
#include "kit/ext/auxdata.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

bool IsSnakeCase(const char* name) {
    if (!name || !(*name >= 'a' && *name <= 'z')) return false;
    for (const char* c = name; *c; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!ok || (*c == '_' && (c[1] == '_' || c[1] == '\0'))) return false;
    }
    return true;
}

TEST(Records, NamesAreUniqueSnakeCaseAndDescribed) {
    std::set<std::string> kinds;
    for (const RecordKind& k : RecordKinds()) {
        EXPECT_TRUE(IsSnakeCase(k.Name)) << k.Name;
        EXPECT_TRUE(kinds.insert(k.Name).second) << "two kinds named " << k.Name;
        EXPECT_TRUE(k.Description && *k.Description) << k.Name;
        EXPECT_EQ(FindRecordKind(k.Name), &k);
        std::set<std::string> fields;
        for (uint16_t i = 0; i < k.FieldCount; ++i) {
            const FieldDecl& f = k.Fields[i];
            EXPECT_TRUE(IsSnakeCase(f.Name)) << k.Name << "." << f.Name;
            EXPECT_TRUE(fields.insert(f.Name).second) << k.Name << " has two " << f.Name;
            EXPECT_TRUE(f.Description && *f.Description) << k.Name << "." << f.Name;
            EXPECT_TRUE(!f.Group || IsSnakeCase(f.Group)) << k.Name << "." << f.Name;
            EXPECT_LE(f.Low, f.High) << k.Name << "." << f.Name;
            EXPECT_TRUE(f.Columns == 0 || f.Count % f.Columns == 0) << k.Name << "." << f.Name;
            EXPECT_EQ(FindField(&k, f.Name), &f);
            EXPECT_EQ(FieldIndex(&k, &f), i);
            if (f.Meaning == MEANING_RECORDS) {
                const RecordKind* inner = FindRecordKind(f.Group);
                ASSERT_NE(inner, nullptr) << f.Group;
                EXPECT_EQ(FieldFileSize(f), inner->FileRecordSize * RecordCount(*inner));
            }
        }
    }
    const RecordKind* ship = FindRecordKind("ship");
    EXPECT_EQ(FindRecordKind("ships"), nullptr);
    EXPECT_EQ(FindRecordKind(nullptr), nullptr);
    EXPECT_EQ(FindField(ship, "Owner"), nullptr) << "names are matched exactly";
    EXPECT_EQ(FindField(nullptr, "owner"), nullptr);
    EXPECT_EQ(FieldIndex(ship, FindField(FindRecordKind("planet"), "owner")), -1);
}

TEST(Records, EveryHostFileIsCovered) {
    struct Case {
        const char* kind;
        LoadStepRow step;
        uint16_t last;
        uint32_t recordSize;  // bytes in the file
        uint32_t fileEnd;     // where its last record ends
    };
    const Case cases[] = {
        {"ship", LOAD_STEP_SHIP, 500, 107, 53502},
        {"ship_header", LOAD_STEP_SHIP, 1, 2, 2},
        {"planet", LOAD_STEP_PDATA, 500, 85, 42502},
        {"planet_header", LOAD_STEP_PDATA, 1, 2, 2},
        {"starbase", LOAD_STEP_BDATA, 500, 156, 78002},
        {"starbase_header", LOAD_STEP_BDATA, 1, 2, 2},
        {"starbase_trailer", LOAD_STEP_BDATA, 1, 2, 78004},
        {"minefield", LOAD_STEP_MINES, 500, 12, 6000},
        {"game_header", LOAD_STEP_GEN, 1, 288, 288},
        {"turn_header", LOAD_STEP_NEXTTURN, 1, 20, 20},
        {"auxdata", LOAD_STEP_AUXDATA, 1, 16935, 16935},
        {"build_queue_entry", LOAD_STEP_AUXDATA, 500, 26, 14879},
        {"hull", LOAD_STEP_HULLSPEC, 105, 60, 6300},
        {"engine", LOAD_STEP_ENGSPEC, 9, 66, 594},
        {"beam", LOAD_STEP_BEAMSPEC, 10, 36, 360},
        {"torpedo", LOAD_STEP_TORPSPEC, 10, 38, 380},
        {"true_hull", LOAD_STEP_TRUEHULL, 11, 40, 440},
        {"planet_location", LOAD_STEP_XYPLAN, 500, 6, 3000},
        {"planet_name", LOAD_STEP_PLANETNM, 500, 20, 10000},
        {"race_name", LOAD_STEP_RACENM, 11, 62, 682},
    };
    EXPECT_EQ(RecordKinds().size(), std::size(cases));
    for (const Case& c : cases) {
        const RecordKind* k = FindRecordKind(c.kind);
        ASSERT_NE(k, nullptr) << c.kind;
        EXPECT_EQ(k->Step, c.step) << c.kind;
        EXPECT_EQ(k->First, 1) << c.kind;
        EXPECT_EQ(k->Last, c.last) << c.kind;
        EXPECT_EQ(k->FileRecordSize, c.recordSize) << c.kind;
        EXPECT_EQ(RecordsFileEnd(k), c.fileEnd) << c.kind;
        uint32_t sum = 0;
        for (uint16_t i = 0; i < k->FieldCount; ++i) sum += FieldFileSize(k->Fields[i]);
        EXPECT_EQ(sum, c.recordSize) << c.kind << ": the fields fill the record exactly";
    }
    // The records of each binary file end where its loader stops needing bytes.
    for (int row = 0; row < LoadStepCount; ++row) {
        LoadStepSize size;
        if (!GetLoadStepSize(row, &size)) continue;
        uint32_t end = 0;
        uint32_t frameEnd = 0;
        for (const RecordKind& k : RecordKinds()) {
            if (k.Step != row) continue;
            uint32_t& last = (k.Flags & RECORDS_FRAME) ? frameEnd : end;
            last = std::max(last, RecordsFileEnd(&k));
        }
        EXPECT_EQ(end, size.Needed) << LoadSteps[row].File;
        EXPECT_EQ(std::max(end, frameEnd), size.Needed + size.Trailer) << LoadSteps[row].File;
    }
}

TEST(Records, MembersLieInsideTheRecordWithoutOverlapping) {
    for (const RecordKind& k : RecordKinds()) {
        std::vector<std::pair<uint32_t, uint32_t>> spans;  // [begin, end) in memory
        for (uint16_t i = 0; i < k.FieldCount; ++i) {
            const FieldDecl& f = k.Fields[i];
            if (f.Flags & FIELD_NO_MEMBER) continue;
            spans.emplace_back(f.Position, f.Position + FieldMemorySize(f));
            EXPECT_EQ(f.Position % FieldMemberWidth(f), 0u) << k.Name << "." << f.Name;
        }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            EXPECT_LE(spans[i].second, spans[i + 1].first) << k.Name << ": members overlap";
        ASSERT_FALSE(spans.empty()) << k.Name;
        EXPECT_LE(spans.back().second, k.RecordSize) << k.Name;
    }
}

TEST(Records, FieldsAreFoundAtTheirFileOffsets) {
    struct Case {
        const char* kind;
        const char* field;
        uint16_t number;
        uint32_t element;
        uint32_t offset;
    };
    const Case cases[] = {
        {"ship", "ship_number", 1, 0, 2},
        {"ship", "owner", 17, 0, 2 + 16 * 107 + 2},
        {"ship", "unload", 500, 5, 2 + 499 * 107 + 75 + 10},
        {"ship", "money", 500, 0, 53500},
        {"planet", "cargo", 2, 6, 2 + 85 + 13 + 24},
        {"starbase", "launcher_count", 3, 0, 2 + 2 * 156 + 152},
        {"starbase_trailer", "trailing_word", 1, 0, 78002},
        {"game_header", "player_active", 1, 10, 46 + 20},
        {"race_name", "long_name", 2, 0, 30},
        {"race_name", "short_name", 1, 0, 330},
        {"race_name", "adjective", 3, 0, 550 + 2 * 12},
        {"auxdata", "ship_bytes", 1, 0, 38},
        {"auxdata", "alliance_matrix", 1, 2 * 13 + 3, 539 + 26 * 2 + 2 * 3},
        {"auxdata", "long_table", 1, 12, 14879 + 48},
        {"auxdata", "remote_owner_words", 1, 5, 15933 + 10},
        {"build_queue_entry", "points", 2, 0, 1879 + 26 + 18},
        {"engine", "fuel_use", 9, 8, 8 * 66 + 30 + 32},
        {"true_hull", "true_hulls", 11, 19, 10 * 40 + 38},
    };
    for (const Case& c : cases) {
        const RecordKind* k = FindRecordKind(c.kind);
        ASSERT_NE(k, nullptr) << c.kind;
        const int field = FieldIndex(k, FindField(k, c.field));
        ASSERT_GE(field, 0) << c.kind << "." << c.field;
        EXPECT_EQ(FieldFileOffset(k, static_cast<uint16_t>(field), c.number, c.element), c.offset)
            << c.kind << "." << c.field;
    }
    EXPECT_EQ(RecordFileOffset(FindRecordKind("hull"), 105), 104u * 60);
}

// The ranges an edit may give are the setters' (and the file's, where no
// setter checks): the value at each bound and one beyond it.
TEST(Records, EditsTakeTheSettersRanges) {
    struct Case {
        const char* kind;
        const char* field;
        const char* low;   // lowest accepted
        const char* high;  // highest accepted
        const char* why;   // for the values beyond
    };
    const Case cases[] = {
        {"ship", "owner", "0", "11", "owner must be 0 to 11"},
        {"ship", "warp", "0", "9", "warp must be 0 to 9"},
        {"ship", "engine", "1", "9", "engine must be 1 to 9"},
        {"ship", "hull", "1", "105", "hull must be 1 to 105"},
        {"ship", "beam_count", "0", "20", "beam_count must be 0 to 20"},
        {"ship", "torpedo_type", "0", "10", "torpedo_type must be 0 to 10"},
        {"ship", "damage", "0", "150", "damage must be 0 to 150"},
        {"ship", "tow_target", "0", "500", "tow_target must be 0 to 500"},
        {"ship", "waypoint_dx", "-32768", "32767", "waypoint_dx must be -32768 to 32767"},
        {"ship", "mission", "0", "65535", "mission must be 0 to 65535"},
        {"planet", "density", "1", "100", "density must be 1 to 100"},
        {"planet", "colonist_tax", "0", "100", "colonist_tax must be 0 to 100"},
        {"planet", "native_happiness", "-300", "100", "native_happiness must be -300 to 100"},
        {"planet", "cargo", "0", "4294967295", "cargo must be 0 to 4294967295"},
        {"starbase", "defense", "0", "200", "defense must be 0 to 200"},
        {"starbase", "fighters", "0", "60", "fighters must be 0 to 60"},
        {"starbase", "tech", "0", "10", "tech must be 0 to 10"},
        {"starbase", "hull_slot", "0", "20", "hull_slot must be 0 to 20"},
        {"minefield", "x", "0", "10000", "x must be 0 to 10000"},
        {"minefield", "type", "normal", "web", "type must be normal (0) or web (1)"},
        {"auxdata", "major_version", "3", "3", "major_version must be 3"},
        {"auxdata", "ship_bytes", "0", "255", "ship_bytes must be 0 to 255"},
        {"build_queue_entry", "planet_id", "0", "500", "planet_id must be 0 to 500"},
    };
    for (const Case& c : cases) {
        const FieldDecl* f = FindField(FindRecordKind(c.kind), c.field);
        ASSERT_NE(f, nullptr) << c.kind << "." << c.field;
        int64_t low = 0;
        int64_t high = 0;
        char why[128] = "";
        ASSERT_EQ(ParseFieldElement(*f, c.low, &low, why, sizeof why), 1) << why;
        ASSERT_EQ(ParseFieldElement(*f, c.high, &high, why, sizeof why), 1) << why;
        for (const int64_t beyond : {low - 1, high + 1}) {
            EXPECT_EQ(CheckFieldElement(*f, beyond, why, sizeof why), 0) << c.field << beyond;
            EXPECT_STREQ(why, c.why);
        }
    }
    // Secrets are not edited as bytes, nor is the build queue's stand-in.
    char why[128] = "";
    for (const char* name : {"password_area1", "password_area2"}) {
        const FieldDecl* f = FindField(FindRecordKind("game_header"), name);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->Flags & FIELD_SECRET);
        EXPECT_EQ(CheckFieldElement(*f, 0, why, sizeof why), 0);
    }
    EXPECT_EQ(
        CheckFieldElement(*FindField(FindRecordKind("auxdata"), "build_queue"), 0, why, sizeof why),
        0);
    EXPECT_STREQ(why, "build_queue is read-only");
}

// Files of random bytes, so that each field has a value of its own: loaded by
// the kit's loaders, every stored element must hold its bytes from the file.
class RecordsOnDisk : public KitTest {
protected:
    std::map<int, Bytes> WriteRandomFiles() {
        std::mt19937 random(20270103u);
        std::map<int, Bytes> files;
        for (const RecordKind& k : RecordKinds()) {
            Bytes& file = files[k.Step];
            file.resize(std::max<size_t>(file.size(), RecordsFileEnd(&k)));
        }
        for (auto& [row, bytes] : files)
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // auxdata.hst is taken only in its version and for nextturn.hst's turn.
        Bytes& aux = files[LOAD_STEP_AUXDATA];
        aux[0] = 3;
        const Bytes& turn = files[LOAD_STEP_NEXTTURN];
        std::copy(turn.begin(), turn.end(), aux.begin() + 2);
        for (const auto& [row, bytes] : files) game.WriteBytes(LoadSteps[row].File, bytes);
        return files;
    }
};

bool AllZero(const void* record, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(record);
    return std::all_of(b, b + size, [](uint8_t x) { return x == 0; });
}

TEST_F(RecordsOnDisk, EveryStoredElementHoldsItsFileBytes) {
    const std::map<int, Bytes> files = WriteRandomFiles();
    for (const auto& [row, bytes] : files)
        ASSERT_EQ(LoadSteps[row].Load(), 1) << LoadSteps[row].File;
    for (const RecordKind& k : RecordKinds()) {
        const Bytes& file = files.at(k.Step);
        unsigned compared = 0;
        for (uint32_t n = k.First; n <= k.Last; ++n) {
            const void* record = k.Record(static_cast<uint16_t>(n));
            ASSERT_NE(record, nullptr) << k.Name << " " << n;
            // The loaders leave a record whose owner or number is 0 unstored.
            if (AllZero(record, k.RecordSize)) continue;
            ++compared;
            for (uint16_t i = 0; i < k.FieldCount; ++i) {
                const FieldDecl& f = k.Fields[i];
                if (f.Flags & FIELD_NO_MEMBER) continue;
                const uint32_t width = FieldElementFileWidth(f);
                for (uint32_t e = 0; e < f.Count; ++e) {
                    const uint32_t at = FieldFileOffset(&k, i, static_cast<uint16_t>(n), e);
                    ASSERT_LE(at + width, file.size()) << k.Name << "." << f.Name;
                    uint64_t expected = 0;
                    for (uint32_t b = width; b-- > 0;) expected = (expected << 8) | file[at + b];
                    const uint64_t mask = (uint64_t{1} << (8 * width)) - 1;
                    const auto got = static_cast<uint64_t>(FieldElement(f, record, e)) & mask;
                    ASSERT_EQ(got, expected) << k.Name << " " << n << " " << f.Name << "[" << e
                                             << "] at file byte " << at;
                }
            }
        }
        EXPECT_GE(compared, (RecordCount(k) + 1) / 2) << k.Name << ": too few records stored";
    }
}

TEST_F(RecordsOnDisk, NumbersOutsideTheKindHaveNoRecord) {
    for (const RecordKind& k : RecordKinds()) {
        EXPECT_EQ(k.Record(0), nullptr) << k.Name;
        EXPECT_EQ(k.Record(static_cast<uint16_t>(k.Last + 1)), nullptr) << k.Name;
        EXPECT_EQ(k.InUse(0), 0) << k.Name;
        EXPECT_EQ(k.InUse(static_cast<uint16_t>(k.Last + 1)), 0) << k.Name;
    }
}

TEST_F(RecordsOnDisk, AnEditThroughTheRegistryIsWhatTheModulesServe) {
    const RecordKind* ships = FindRecordKind("ship");
    const FieldDecl* owner = FindField(ships, "owner");
    const FieldDecl* name = FindField(ships, "name");
    EXPECT_EQ(ships->InUse(7), 0);
    void* ship = ships->Record(7);  // a free slot has its record too
    StoreFieldElement(*owner, ship, 0, 3);
    char why[128];
    ASSERT_EQ(StoreFieldTextUtf8(*name, ship, "Star Wisp", why, sizeof why), 1) << why;
    EXPECT_EQ(ships->InUse(7), 1);
    EXPECT_EQ(ShipOwner(7), 3u);
    EXPECT_STREQ(ShipName(7, nullptr), "Star Wisp           ");

    const RecordKind* races = FindRecordKind("race_name");
    SetRaceAdjective(4, "Old");
    EXPECT_STREQ(RaceAdjective(4, nullptr), "Old");
    ASSERT_EQ(StoreFieldTextUtf8(*FindField(races, "adjective"), races->Record(4), "Bold", why,
                                 sizeof why),
              1);
    EXPECT_STREQ(RaceAdjective(4, nullptr), "Bold") << "the getter shows the edited field";
    ASSERT_EQ(
        StoreFieldTextUtf8(*FindField(races, "adjective"), races->Record(4), "", why, sizeof why),
        1);
    EXPECT_STREQ(RaceAdjective(4, nullptr), "NoName") << "a blank field reads as on load";

    const RecordKind* aux = FindRecordKind("auxdata");
    StoreFieldElement(*FindField(aux, "remote_control_words"), aux->Record(1), 9, 0x8005);
    EXPECT_EQ(RemoteController(9), 5);
    EXPECT_EQ(IsRemoteControlForbidden(9), 1);
    const RecordKind* queue = FindRecordKind("build_queue_entry");
    StoreFieldElement(*FindField(queue, "points"), queue->Record(500), 0, 77);
    BuildQueueEntry last{};
    BuildQueueEntryAt(499, &last);
    EXPECT_EQ(last.Points, 77u);
}

}  // namespace
