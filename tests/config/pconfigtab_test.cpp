// The parameter table against the host's list of parameters: rows, shapes,
// ranges and what every default text means once loaded.
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "kit/config/pconfig.h"
#include "tests/config/configtest.h"

using namespace hostkit;

namespace {

std::string Upper(const char* text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

const ConfigParameter* FindRow(const std::string& name) {
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

TEST(ConfigTable, HasOneUniquelyNamedRowPerMemberInMemberOrder) {
    ASSERT_EQ(ConfigParameterTable.size(), 223u);
    std::set<std::string> names;
    for (size_t i = 0; i < ConfigParameterTable.size(); ++i) {
        const ConfigParameter& row = ConfigParameterTable[i];
        EXPECT_TRUE(names.insert(Upper(row.name)).second) << row.name;
        if (i > 0) {
            EXPECT_GT(row.field, ConfigParameterTable[i - 1].field) << row.name;
        }
    }
    EXPECT_STREQ(ConfigParameterTable.front().name, "RecycleRate");
    EXPECT_STREQ(ConfigParameterTable.back().name, "FireOnAttackFighters");
}

TEST(ConfigTable, OneValueMayStandForAllOnlyInPlayerArraysAndLanguage) {
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string name = row.name;
        bool expected = (row.count == 11 && name != "PlayerRace") || name == "Language";
        EXPECT_EQ(row.fillFromOne != 0, expected) << name;
    }
}

struct ShapeCase {
    const char* name;
    size_t field;
    uint32_t type, count;
    int fillFromOne;
    int32_t minimum, maximum;
};

TEST(ConfigTable, SampleRowsHaveTheirPlaceTypeCountAndRange) {
#define AT(m) offsetof(HostConfigBlock, m)
    const ShapeCase cases[] = {
        {"RecycleRate", AT(RecycleRate), ConfigUInt16, 1, 0, 0, 100},
        {"AllowMinefields", AT(AllowMinefields), ConfigBool, 1, 0, 0, 0},
        {"GroundKillFactor", AT(GroundKillFactor[1]), ConfigUInt16, 11, 1, 1, 32767},
        {"RaceMiningRate", AT(RaceMiningRate[1]), ConfigUInt16, 11, 1, 0, 1638},
        {"RaceTaxRate", AT(RaceTaxRate[1]), ConfigUInt16, 11, 1, 0, 10000},
        {"MeteorShowerOreRanges", AT(MeteorShowerOreRanges), ConfigInt32, 8, 0, 0, 32767},
        {"LargeMeteorsImpacting", AT(LargeMeteorsImpacting), ConfigUInt16, 1, 0, 0, 500},
        {"LargeMeteorOreRanges", AT(LargeMeteorOreRanges), ConfigInt32, 8, 0, 0, 32767},
        {"MaxPlanetaryIncome", AT(MaxPlanetaryIncome), ConfigInt32, 1, 0, 0, 2147483647},
        {"ArmadexNotSlowedByMines", AT(ArmadexNotSlowedByMines), ConfigUInt16, 1, 0, 0, 11},
        {"MineHitDamageFor100KT", AT(MineHitDamageFor100KT), ConfigUInt16, 1, 0, 0, 327},
        {"Language", AT(Language), ConfigLanguage, 12, 1, 0, 0},
        {"ScoringMethod", AT(ScoringMethod), ConfigScoring, 1, 0, 0, 0},
        {"AllowMoreThan50Targets", AT(AllowMoreThan50Targets[1]), ConfigBool, 11, 1, 0, 0},
        {"TerraformRate", AT(TerraformRate[1]), ConfigUInt16, 11, 1, 1, 100},
        {"WrmStabilityAddX10", AT(WrmStabilityAddX10), ConfigInt16, 1, 0, -1000, 1000},
        {"WrmMassAdd", AT(WrmMassAdd), ConfigInt16, 1, 0, -10000, 10000},
        {"WrmTravelDistDivisor", AT(WrmTravelDistDivisor), ConfigUInt16, 1, 0, 1, 32767},
        {"WrmTravelWarpSpeed", AT(WrmTravelWarpSpeed), ConfigUInt16, 1, 0, 0, 9},
        {"GameName", AT(GameName), ConfigString, 32, 0, 0, 0},
        {"PlayerRace", AT(PlayerRace[1]), ConfigUInt16, 11, 0, 1, 12},
        {"ExtMissionsStartAt", AT(ExtMissionsStartAt), ConfigUInt16, 1, 0, 20, 900},
        {"WormholeUFOsStartAt", AT(WormholeUFOsStartAt), ConfigUInt16, 1, 0, 1, 801},
        {"MaxShipsHissing", AT(MaxShipsHissing), ConfigUInt16, 1, 0, 1, 500},
        {"WraparoundRectangle", AT(WraparoundRectangle), ConfigUInt16, 4, 0, 0, 10000},
        {"ColonialFighterSweepRange", AT(ColonialFighterSweepRange), ConfigUInt16, 1, 0, 0, 32767},
        {"ColonistTaxRate", AT(ColonistTaxRate[1]), ConfigUInt16, 11, 1, 0, 10000},
        {"SBQPointsForAging", AT(SBQPointsForAging[1]), ConfigInt32, 11, 1, 0, 10000},
        {"SBQBuildChangePenalty", AT(SBQBuildChangePenalty[1]), ConfigInt32, 11, 1, -2147483647,
         2147483647},
        {"PALCombatBaseScaling", AT(PALCombatBaseScaling[1]), ConfigUInt16, 11, 1, 0, 200},
        {"AntiCloakImmunity", AT(AntiCloakImmunity[1]), ConfigBool, 11, 1, 0, 0},
        {"BayRechargeBonus", AT(BayRechargeBonus[1]), ConfigInt16, 11, 1, -500, 500},
        {"BeamRechargeBonus", AT(BeamRechargeBonus[1]), ConfigInt16, 11, 1, -4095, 4095},
        {"TorpFiringRange", AT(TorpFiringRange[1]), ConfigInt32, 11, 1, 0, 100000},
        {"StrikesPerFighter", AT(StrikesPerFighter[1]), ConfigUInt16, 11, 1, 1, 100},
        {"FighterKillOdds", AT(FighterKillOdds[1]), ConfigUInt16, 11, 1, 0, 50},
        {"FighterBeamExplosive", AT(FighterBeamExplosive[1]), ConfigUInt16, 11, 1, 1, 1000},
        {"ExtraFighterBays", AT(ExtraFighterBays[1]), ConfigInt16, 11, 1, -20, 20},
        {"StandoffDistance", AT(StandoffDistance), ConfigInt32, 1, 0, 3000, 60000},
        {"FireOnAttackFighters", AT(FireOnAttackFighters), ConfigBool, 1, 0, 0, 0},
    };
#undef AT
    for (const ShapeCase& c : cases) {
        const ConfigParameter* row = FindRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->field, c.field) << c.name;
        EXPECT_EQ(row->type, c.type) << c.name;
        EXPECT_EQ(row->count, c.count) << c.name;
        EXPECT_EQ(row->fillFromOne, c.fillFromOne) << c.name;
        if (c.type <= ConfigInt32) {
            EXPECT_EQ(row->minimum, c.minimum) << c.name;
            EXPECT_EQ(row->maximum, c.maximum) << c.name;
        }
    }
}

// Each default text on its own through its type's parser: no refusal and no
// message from any of them.
TEST_F(ConfigTest, EveryDefaultTextIsAcceptedByItsParser) {
    ChildResult r = RunIsolated([] {
        for (const ConfigParameter& row : ConfigParameterTable) {
            char work[1024];
            snprintf(work, sizeof work, "%s", row.defaultText);
            int ok = 0;
            switch (row.type) {
                case ConfigBool: ok = ParseBoolValue(&row, work); break;
                case ConfigLanguage: ok = ParseLanguageValue(&row, work); break;
                case ConfigScoring: ok = ParseScoringValue(&row, work); break;
                case ConfigString: ok = ParseStringValue(&row, work); break;
                default: ok = ParseNumberValue(&row, work); break;
            }
            if (!ok) printf("refused %s\n", row.name);
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

struct DefaultCase {
    const char* name;
    std::function<std::vector<long>()> read;
    std::vector<long> want;
};

TEST_F(ConfigTest, EmptyFileLeavesEveryParameterAtItsDefault) {
    Load("");
    const std::vector<long> english(12, 0);
    const DefaultCase cases[] = {
        {MEMBER(RecycleRate), {75}},
        {MEMBER(RandomMeteorRate), {2}},
        {MEMBER(AllowMinefields), {1}},
        {MEMBER(DisablePasswords), {0}},
        {MEMBER(GroundKillFactor), PerPlayer({1, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {MEMBER(GroundDefenseFactor), PerPlayer({1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {MEMBER(FreeFighters), PerPlayer({0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0})},
        {MEMBER(RaceMiningRate), PerPlayer({70, 200, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(RaceTaxRate), PerPlayer({200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(RobCloakedShips), {0}},
        {MEMBER(ScanRange), AllPlayers(300)},
        {MEMBER(DarkSenseRange), {200}},
        {MEMBER(CloakFuelBurn), {5}},
        {MEMBER(SensorRange), AllPlayers(200)},
        {MEMBER(MaximumMinefieldRadius), AllPlayers(300)},
        {MEMBER(WebMineHitOdds), AllPlayers(5)},
        {MEMBER(EngineShieldBonusRate), {0}},
        {MEMBER(MineSweepRange), AllPlayers(25)},
        {MEMBER(MeteorShowerOreRanges), {10, 10, 10, 10, 200, 200, 200, 200}},
        {MEMBER(LargeMeteorOreRanges), {100, 100, 100, 100, 10000, 9000, 9000, 7000}},
        {MEMBER(MaxPlanetaryIncome), {3000}},
        {MEMBER(AllowChunneling), {1}},
        {MEMBER(ArmadexNotSlowedByMines), {7}},
        {MEMBER(UseAccurateFuelModel), {0}},
        {MEMBER(FighterSweepRange), AllPlayers(100)},
        {MEMBER(GravityWellRange), {3}},
        {MEMBER(Language), english},
        {MEMBER(ScoringMethod), {1}},
        {MEMBER(AllowMoreThan50Targets), AllPlayers(0)},
        {MEMBER(CPEnableRumor), {1}},
        {MEMBER(TerraformRate), AllPlayers(1)},
        {MEMBER(MaxColTempSlope), {1000}},
        {MEMBER(AllowWormholes), {1}},
        {MEMBER(WrmDisplacement), {1}},
        {MEMBER(WrmStabilityAddX10), {0}},
        {MEMBER(WrmTravelDistDivisor), {100}},
        {MEMBER(WrmTravelWarpSpeed), {9}},
        {MEMBER(WrmTravelCloaked), {0}},
        {MEMBER(WrmEntryPowerX100), {25}},
        {MEMBER(PlanetaryTorpsPerTube), {3}},
        {MEMBER(UnitsPerTorpRate),
         PerPlayer({100, 100, 100, 100, 100, 100, 100, 100, 400, 100, 100})},
        {MEMBER(ShipCloneCostRate),
         PerPlayer({200, 200, 200, 200, 32767, 200, 32767, 200, 200, 200, 200})},
        {MEMBER(NativeCombatSurvivalRate), {75}},
        {MEMBER(RoundGravityWells), {0}},
        {MEMBER(PlayerRace), PerPlayer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {MEMBER(MineTravelSafeWarp), AllPlayers(0)},
        {MEMBER(ExtMissionsStartAt), {20}},
        {MEMBER(WormholeUFOsStartAt), {51}},
        {MEMBER(MaxShipsHissing), {500}},
        {MEMBER(SpyDetectionChance), {20}},
        {MEMBER(AllowWraparoundMap), {0}},
        {MEMBER(WraparoundRectangle), {1000, 1000, 3000, 3000}},
        {MEMBER(ColonialFighterSweepRate), {0}},
        {MEMBER(ColonistTaxRate),
         PerPlayer({200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(AllowAlternativeTowing), {0}},
        {MEMBER(SBQBuildPALBoost), AllPlayers(10)},
        {MEMBER(SBQPointsForAging), AllPlayers(500)},
        {MEMBER(SBQBuildChangePenalty), AllPlayers(2147483647)},
        {MEMBER(PALCombatAggressor), AllPlayers(1)},
        {MEMBER(PALOpponentPointsPer10KT), AllPlayers(8)},
        {MEMBER(PALOpponentKillPointsPer10KT), AllPlayers(3)},
        {MEMBER(PALGloryDamagePer10KT), AllPlayers(2)},
        {MEMBER(FilterPlayerMessages), AllPlayers(0)},
        {MEMBER(AntiCloakImmunity), PerPlayer({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(BayRechargeRate), AllPlayers(52)},
        {MEMBER(BayRechargeBonus), AllPlayers(2)},
        {MEMBER(BeamRechargeRate), AllPlayers(8)},
        {MEMBER(TubeRechargeRate), AllPlayers(45)},
        {MEMBER(BeamHitShipCharge), AllPlayers(600)},
        {MEMBER(TorpFiringRange), AllPlayers(30000)},
        {MEMBER(BeamFiringRange), AllPlayers(20000)},
        {MEMBER(TorpHitOdds), AllPlayers(65)},
        {MEMBER(StrikesPerFighter), AllPlayers(7)},
        {MEMBER(FighterKillOdds), AllPlayers(20)},
        {MEMBER(FighterMovementSpeed), AllPlayers(235)},
        {MEMBER(MaxFightersLaunched), AllPlayers(19)},
        {MEMBER(CrewKillScaling), AllPlayers(80)},
        {MEMBER(ExtraFighterBays), PerPlayer({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(BeamHitFighterRange), AllPlayers(100000)},
        {MEMBER(FighterFiringRange), AllPlayers(3000)},
        {MEMBER(AllowAlternativeCombat), {0}},
        {MEMBER(StandoffDistance), {3000}},
        {MEMBER(FireOnAttackFighters), {0}},
    };
    for (const DefaultCase& c : cases) EXPECT_EQ(c.read(), c.want) << c.name;
    EXPECT_EQ(std::string(HostConfig->GameName, sizeof HostConfig->GameName),
              std::string("KORVAN Game") + std::string(21, '\0'));

    // Slot 0 of every per-player array is never written.
    const auto* bytes = reinterpret_cast<const unsigned char*>(HostConfig);
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (row.count != 11) continue;
        size_t width = (row.type == ConfigUInt16 || row.type == ConfigInt16) ? 2 : 4;
        for (size_t i = 0; i < width; ++i) EXPECT_EQ(bytes[row.field - width + i], 0) << row.name;
    }
}

// Writing every parameter's default text into the file gives the same block:
// after the defaults nothing counts as assigned, and each text reads back alike
// through the file.
TEST_F(ConfigTest, DefaultTextsFromTheFileGiveTheDefaultBlock) {
    Load("");
    std::vector<unsigned char> defaults(sizeof(HostConfigBlock));
    memcpy(defaults.data(), HostConfig, defaults.size());
    std::string text;
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string name = row.name;
        if (name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
            name == "ColonialFighterSweepRange")
            continue;
        text += name + " = " + row.defaultText + "\n";
    }
    Load(text);
    EXPECT_EQ(memcmp(HostConfig, defaults.data(), defaults.size()), 0);
}

}  // namespace
