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

// Checks the parameter table both as data, by its names, places, types, counts and ranges, and by
// its effect, by parsing the default texts and reading HostConfig. The tests of the first kind
// need only the table and the layout of the block. The others run each default text through its
// parser in a child, or load a whole pconfig.src. Most expected values are written out here
// instead of being taken from the table, so changing a default, or the shape of a sampled row,
// means changing the list here too.
std::string Upper(const char* text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

const ConfigParameter* FindRow(const std::string& name) {
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (name == row.Name) return &row;
    }
    return nullptr;
}

TEST(ConfigTable, HasOneUniquelyNamedRowPerMemberInMemberOrder) {
    ASSERT_EQ(ConfigParameterTable.size(), 223u);
    std::set<std::string> names;
    for (size_t i = 0; i < ConfigParameterTable.size(); ++i) {
        const ConfigParameter& row = ConfigParameterTable[i];
        EXPECT_TRUE(names.insert(Upper(row.Name)).second) << row.Name;
        if (i > 0) {
            EXPECT_GT(row.Field, ConfigParameterTable[i - 1].Field) << row.Name;
        }
    }
    EXPECT_STREQ(ConfigParameterTable.front().Name, "RecycleRate");
    EXPECT_STREQ(ConfigParameterTable.back().Name, "FireOnAttackFighters");
}

TEST(ConfigTable, OneValueMayStandForAllOnlyInPlayerArraysAndLanguage) {
    for (const ConfigParameter& row : ConfigParameterTable) {
        std::string name = row.Name;
        bool expected = (row.Count == 11 && name != "PlayerRace") || name == "Language";
        EXPECT_EQ(row.FillFromOne != 0, expected) << name;
    }
}

// The expected side of one row. The field is a byte offset in HostConfigBlock, and the count is in
// elements, which for a string are its bytes. The limits matter for numeric rows; the boolean,
// word and string cases carry 0 for both.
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
        {"RecycleRate", AT(RecycleRate), CONFIG_UINT16, 1, 0, 0, 100},
        {"AllowMinefields", AT(AllowMinefields), CONFIG_BOOL, 1, 0, 0, 0},
        {"GroundKillFactor", AT(GroundKillFactor[1]), CONFIG_UINT16, 11, 1, 1, 32767},
        {"RaceMiningRate", AT(RaceMiningRate[1]), CONFIG_UINT16, 11, 1, 0, 1638},
        {"RaceTaxRate", AT(RaceTaxRate[1]), CONFIG_UINT16, 11, 1, 0, 10000},
        {"MeteorShowerOreRanges", AT(MeteorShowerOreRanges), CONFIG_INT32, 8, 0, 0, 32767},
        {"LargeMeteorsImpacting", AT(LargeMeteorsImpacting), CONFIG_UINT16, 1, 0, 0, 500},
        {"LargeMeteorOreRanges", AT(LargeMeteorOreRanges), CONFIG_INT32, 8, 0, 0, 32767},
        {"MaxPlanetaryIncome", AT(MaxPlanetaryIncome), CONFIG_INT32, 1, 0, 0, 2147483647},
        {"ArmadexNotSlowedByMines", AT(ArmadexNotSlowedByMines), CONFIG_UINT16, 1, 0, 0, 11},
        {"MineHitDamageFor100KT", AT(MineHitDamageFor100KT), CONFIG_UINT16, 1, 0, 0, 327},
        {"Language", AT(Language), CONFIG_LANGUAGE, 12, 1, 0, 0},
        {"ScoringMethod", AT(ScoringMethod), CONFIG_SCORING, 1, 0, 0, 0},
        {"AllowMoreThan50Targets", AT(AllowMoreThan50Targets[1]), CONFIG_BOOL, 11, 1, 0, 0},
        {"TerraformRate", AT(TerraformRate[1]), CONFIG_UINT16, 11, 1, 1, 100},
        {"WrmStabilityAddX10", AT(WrmStabilityAddX10), CONFIG_INT16, 1, 0, -1000, 1000},
        {"WrmMassAdd", AT(WrmMassAdd), CONFIG_INT16, 1, 0, -10000, 10000},
        {"WrmTravelDistDivisor", AT(WrmTravelDistDivisor), CONFIG_UINT16, 1, 0, 1, 32767},
        {"WrmTravelWarpSpeed", AT(WrmTravelWarpSpeed), CONFIG_UINT16, 1, 0, 0, 9},
        {"GameName", AT(GameName), CONFIG_STRING, 32, 0, 0, 0},
        {"PlayerRace", AT(PlayerRace[1]), CONFIG_UINT16, 11, 0, 1, 12},
        {"ExtMissionsStartAt", AT(ExtMissionsStartAt), CONFIG_UINT16, 1, 0, 20, 900},
        {"WormholeUFOsStartAt", AT(WormholeUFOsStartAt), CONFIG_UINT16, 1, 0, 1, 801},
        {"MaxShipsHissing", AT(MaxShipsHissing), CONFIG_UINT16, 1, 0, 1, 500},
        {"WraparoundRectangle", AT(WraparoundRectangle), CONFIG_UINT16, 4, 0, 0, 10000},
        {"ColonialFighterSweepRange", AT(ColonialFighterSweepRange), CONFIG_UINT16, 1, 0, 0, 32767},
        {"ColonistTaxRate", AT(ColonistTaxRate[1]), CONFIG_UINT16, 11, 1, 0, 10000},
        {"SBQPointsForAging", AT(SBQPointsForAging[1]), CONFIG_INT32, 11, 1, 0, 10000},
        {"SBQBuildChangePenalty", AT(SBQBuildChangePenalty[1]), CONFIG_INT32, 11, 1, -2147483647,
         2147483647},
        {"PALCombatBaseScaling", AT(PALCombatBaseScaling[1]), CONFIG_UINT16, 11, 1, 0, 200},
        {"AntiCloakImmunity", AT(AntiCloakImmunity[1]), CONFIG_BOOL, 11, 1, 0, 0},
        {"BayRechargeBonus", AT(BayRechargeBonus[1]), CONFIG_INT16, 11, 1, -500, 500},
        {"BeamRechargeBonus", AT(BeamRechargeBonus[1]), CONFIG_INT16, 11, 1, -4095, 4095},
        {"TorpFiringRange", AT(TorpFiringRange[1]), CONFIG_INT32, 11, 1, 0, 100000},
        {"StrikesPerFighter", AT(StrikesPerFighter[1]), CONFIG_UINT16, 11, 1, 1, 100},
        {"FighterKillOdds", AT(FighterKillOdds[1]), CONFIG_UINT16, 11, 1, 0, 50},
        {"FighterBeamExplosive", AT(FighterBeamExplosive[1]), CONFIG_UINT16, 11, 1, 1, 1000},
        {"ExtraFighterBays", AT(ExtraFighterBays[1]), CONFIG_INT16, 11, 1, -20, 20},
        {"StandoffDistance", AT(StandoffDistance), CONFIG_INT32, 1, 0, 3000, 60000},
        {"FireOnAttackFighters", AT(FireOnAttackFighters), CONFIG_BOOL, 1, 0, 0, 0},
    };
#undef AT
    for (const ShapeCase& c : cases) {
        const ConfigParameter* row = FindRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->Field, c.field) << c.name;
        EXPECT_EQ(row->Type, c.type) << c.name;
        EXPECT_EQ(row->Count, c.count) << c.name;
        EXPECT_EQ(row->FillFromOne, c.fillFromOne) << c.name;
        if (c.type <= CONFIG_INT32) {
            EXPECT_EQ(row->Minimum, c.minimum) << c.name;
            EXPECT_EQ(row->Maximum, c.maximum) << c.name;
        }
    }
}

// Each default text on its own through its type's parser: no refusal and no
// message from any of them.
TEST_F(ConfigTest, EveryDefaultTextIsAcceptedByItsParser) {
    ChildResult r = RunIsolated([] {
        for (const ConfigParameter& row : ConfigParameterTable) {
            char work[1024];
            snprintf(work, sizeof work, "%s", row.DefaultText);
            int ok = 0;
            switch (row.Type) {
                case CONFIG_BOOL: ok = ParseBoolValue(&row, work); break;
                case CONFIG_LANGUAGE: ok = ParseLanguageValue(&row, work); break;
                case CONFIG_SCORING: ok = ParseScoringValue(&row, work); break;
                case CONFIG_STRING: ok = ParseStringValue(&row, work); break;
                default: ok = ParseNumberValue(&row, work); break;
            }
            if (!ok) printf("refused %s\n", row.Name);
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// MEMBER fills both name and read, so a case is written with two items for three fields. The
// reader fetches the values when it is called, not when the list is built, so it reports what the
// latest load left in HostConfig.
struct DefaultCase {
    const char* name;
    std::function<std::vector<long>()> read;
    std::vector<long> want;
};

TEST_F(ConfigTest, EmptyFileLeavesEveryParameterAtItsDefault) {
    Load("");
    // Every row but the text GameName, with the values the host gives.
    const DefaultCase cases[] = {
        {MEMBER(RecycleRate), {75}},
        {MEMBER(RandomMeteorRate), {2}},
        {MEMBER(AllowMinefields), {1}},
        {MEMBER(AllowAlchemy), {1}},
        {MEMBER(DeleteOldMessages), {1}},
        {MEMBER(DisablePasswords), {0}},
        {MEMBER(GroundKillFactor), PerPlayer({1, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {MEMBER(GroundDefenseFactor), PerPlayer({1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        {MEMBER(FreeFighters), PerPlayer({0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0})},
        {MEMBER(RaceMiningRate), PerPlayer({70, 200, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(RaceTaxRate), PerPlayer({200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(RebelsBuildFighters), {1}},
        {MEMBER(ColoniesBuildFighters), {1}},
        {MEMBER(RobotsBuildFighters), {1}},
        {MEMBER(CloakFailureRate), {1}},
        {MEMBER(RobCloakedShips), {0}},
        {MEMBER(ScanRange), AllPlayers(300)},
        {MEMBER(DarkSenseRange), {200}},
        {MEMBER(AllowHiss), {1}},
        {MEMBER(AllowRebelGroundAttack), {1}},
        {MEMBER(AllowSuperRefit), {1}},
        {MEMBER(AllowWebMines), {1}},
        {MEMBER(CloakFuelBurn), {5}},
        {MEMBER(SensorRange), AllPlayers(200)},
        {MEMBER(AllowNewNatives), {1}},
        {MEMBER(AllowPlanetAttacks), {1}},
        {MEMBER(BorgAssimilationRate), {100}},
        {MEMBER(WebMineDecayRate), {5}},
        {MEMBER(MineDecayRate), AllPlayers(5)},
        {MEMBER(MaximumMinefieldRadius), AllPlayers(300)},
        {MEMBER(TransuraniumDecayRate), {5}},
        {MEMBER(StructureDecayPerTurn), AllPlayers(1)},
        {MEMBER(AllowEatingSupplies), {1}},
        {MEMBER(AllowNoFuelMovement), {1}},
        {MEMBER(MineHitOdds), AllPlayers(1)},
        {MEMBER(WebMineHitOdds), AllPlayers(5)},
        {MEMBER(MineScanRange), AllPlayers(200)},
        {MEMBER(AllowMinesDestroyMines), {1}},
        {MEMBER(AllowEngineShieldBonus), {0}},
        {MEMBER(EngineShieldBonusRate), {0}},
        {MEMBER(FighterSweepRate), AllPlayers(20)},
        {MEMBER(AllowColoniesSweepWebs), {0}},
        {MEMBER(MineSweepRate), AllPlayers(4)},
        {MEMBER(WebMineSweepRate), AllPlayers(4)},
        {MEMBER(HissEffectRate), {5}},
        {MEMBER(RobFailureOdds), {1}},
        {MEMBER(PlanetsAttackRebels), {0}},
        {MEMBER(PlanetsAttackKlingons), {0}},
        {MEMBER(MineSweepRange), AllPlayers(25)},
        {MEMBER(WebMineSweepRange), AllPlayers(25)},
        {MEMBER(AllowScienceMissions), {1}},
        {MEMBER(MineHitOddsWhenCloakedX10), AllPlayers(5)},
        {MEMBER(DamageLevelForCloakFail), {1}},
        {MEMBER(AllowFedCombatBonus), {1}},
        {MEMBER(MeteorShowerOdds), {0}},
        {MEMBER(MeteorShowerOreRanges), {10, 10, 10, 10, 200, 200, 200, 200}},
        {MEMBER(LargeMeteorsImpacting), {0}},
        {MEMBER(LargeMeteorOreRanges), {100, 100, 100, 100, 10000, 9000, 9000, 7000}},
        {MEMBER(AllowMeteorMessages), {1}},
        {MEMBER(AllowOneEngineTowing), {0}},
        {MEMBER(AllowHyperWarps), {1}},
        {MEMBER(ClimateDeathRate), {10}},
        {MEMBER(AllowGravityWells), {1}},
        {MEMBER(CrystalsPreferDeserts), {1}},
        {MEMBER(AllowMinesDestroyWebs), {0}},
        {MEMBER(ClimateLimitsPopulation), {1}},
        {MEMBER(MaxPlanetaryIncome), {3000}},
        {MEMBER(IonStormActivity), {0}},
        {MEMBER(AllowChunneling), {1}},
        {MEMBER(AllowDeluxeSuperSpy), {1}},
        {MEMBER(IonStormsHideMines), {1}},
        {MEMBER(AllowGloryDevice), {1}},
        {MEMBER(AllowAntiCloakShips), {1}},
        {MEMBER(AllowGamblingShips), {1}},
        {MEMBER(AllowCloakedShipsAttack), {1}},
        {MEMBER(AllowShipCloning), {1}},
        {MEMBER(AllowBoardingParties), {1}},
        {MEMBER(AllowImperialAssault), {1}},
        {MEMBER(RamScoopFuelPerLY), {2}},
        {MEMBER(AllowAdvancedRefinery), {1}},
        {MEMBER(AllowBioscanners), {1}},
        {MEMBER(ArmadexNotSlowedByMines), {7}},
        {MEMBER(UseAccurateFuelModel), {0}},
        {MEMBER(DefenseForUndetectable), {15}},
        {MEMBER(FactoriesForDetectable), {15}},
        {MEMBER(MinesForDetectable), {20}},
        {MEMBER(FighterSweepRange), AllPlayers(100)},
        {MEMBER(MineHitDamageFor100KT), {100}},
        {MEMBER(WebHitDamageFor100KT), {10}},
        {MEMBER(GravityWellRange), {3}},
        {MEMBER(Language), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {MEMBER(AllowPlayerMessages), {1}},
        {MEMBER(ScoringMethod), {1}},
        {MEMBER(TowedShipsBreakFree), {0}},
        {MEMBER(NativeClimateDeathRate), {0}},
        {MEMBER(AllowMoreThan50Targets), PerPlayer({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(CrystalSinTempBehavior), {0}},
        {MEMBER(RGANeedsBeams), {0}},
        {MEMBER(AllowRGAOnUnowned), {0}},
        {MEMBER(CPEnableLanguage), {1}},
        {MEMBER(CPEnableBigTargets), {1}},
        {MEMBER(CPEnableRaceName), {1}},
        {MEMBER(CPEnableAllies), {1}},
        {MEMBER(CPEnableMessage), {1}},
        {MEMBER(CPEnableRumor), {1}},
        {MEMBER(DelayAllianceCommands), {0}},
        {MEMBER(TerraformRate), AllPlayers(1)},
        {MEMBER(MaxColTempSlope), {1000}},
        {MEMBER(WebDrainFuelLoss), {25}},
        {MEMBER(AllowWormholes), {1}},
        {MEMBER(WrmDisplacement), {1}},
        {MEMBER(WrmRandDisplacement), {0}},
        {MEMBER(WrmStabilityAddX10), {0}},
        {MEMBER(WrmRandStability), {0}},
        {MEMBER(WrmMassAdd), {0}},
        {MEMBER(WrmRandMass), {0}},
        {MEMBER(WrmVoluntaryTravel), {1}},
        {MEMBER(WrmTravelDistDivisor), {100}},
        {MEMBER(WrmTravelWarpSpeed), {9}},
        {MEMBER(WrmTravelCloaked), {0}},
        {MEMBER(WrmEntryPowerX100), {25}},
        {MEMBER(CPEnableGive), {1}},
        {MEMBER(AllowTowCloakedShips), {0}},
        {MEMBER(RobCloakedChance), {0}},
        {MEMBER(PlanetaryTorpsPerTube), {3}},
        {MEMBER(UnitsPerTorpRate),
         PerPlayer({100, 100, 100, 100, 100, 100, 100, 100, 400, 100, 100})},
        {MEMBER(AllowESBonusAgainstPlanets), {1}},
        {MEMBER(ShipCloneCostRate),
         PerPlayer({200, 200, 200, 200, 32767, 200, 32767, 200, 200, 200, 200})},
        {MEMBER(AllowHyperjumpGravWells), {1}},
        {MEMBER(NativeCombatSurvivalRate), {75}},
        {MEMBER(AllowPrivateerTowCapture), {1}},
        {MEMBER(AllowCrystalTowCapture), {1}},
        {MEMBER(RoundGravityWells), {0}},
        {MEMBER(CPEnableSend), {1}},
        {MEMBER(CPEnableJettison), {1}},
        {MEMBER(CumulativePillaging), {1}},
        {MEMBER(AllowInterceptAttack), {1}},
        {MEMBER(RaceGrowthRate), AllPlayers(100)},
        {MEMBER(PlayerRace), PerPlayer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {MEMBER(ProductionRate), AllPlayers(100)},
        {MEMBER(MineOddsWarpBonusX100), AllPlayers(0)},
        {MEMBER(CloakMineOddsWarpBonusX100), AllPlayers(0)},
        {MEMBER(WebMineOddsWarpBonusX100), AllPlayers(0)},
        {MEMBER(MineTravelSafeWarp), AllPlayers(0)},
        {MEMBER(CloakedMineTravelSafeWarp), AllPlayers(0)},
        {MEMBER(WebMineTravelSafeWarp), AllPlayers(0)},
        {MEMBER(AllowCloakFailMessages), {1}},
        {MEMBER(TonsScoreCountsPlanets), {0}},
        {MEMBER(ExtMissionsStartAt), {20}},
        {MEMBER(WormholeUFOsStartAt), {51}},
        {MEMBER(MaxShipsHissing), {500}},
        {MEMBER(AllowExtendedMissions), {1}},
        {MEMBER(SpyDetectionChance), {20}},
        {MEMBER(MapTruehullByPlayerRace), {1}},
        {MEMBER(AllowWraparoundMap), {0}},
        {MEMBER(WraparoundRectangle), {1000, 1000, 3000, 3000}},
        {MEMBER(ColonialFighterSweepRate), {0}},
        {MEMBER(ColonialFighterSweepRange), {0}},
        {MEMBER(CPEnableRemote), {1}},
        {MEMBER(AllowAlliedChunneling), {1}},
        {MEMBER(ColonistTaxRate),
         PerPlayer({200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(NativeTaxRate), PerPlayer({200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100})},
        {MEMBER(AllowAlternativeTowing), {0}},
        {MEMBER(AllowBeamUpClans), {1}},
        {MEMBER(AllowBeamUpMultiple), {1}},
        {MEMBER(SBQBuildPALBoost), AllPlayers(10)},
        {MEMBER(SBQNewBuildPALBoost), AllPlayers(10)},
        {MEMBER(SBQPointsForAging), AllPlayers(500)},
        {MEMBER(SBQBuildChangePenalty), AllPlayers(2147483647)},
        {MEMBER(PALDecayPerTurn), AllPlayers(10)},
        {MEMBER(PALPlayerRate), AllPlayers(100)},
        {MEMBER(PALCombatAggressor), AllPlayers(1)},
        {MEMBER(PALAggressorPointsPer10KT), AllPlayers(10)},
        {MEMBER(PALOpponentPointsPer10KT), AllPlayers(8)},
        {MEMBER(PALAggressorKillPointsPer10KT), AllPlayers(5)},
        {MEMBER(PALOpponentKillPointsPer10KT), AllPlayers(3)},
        {MEMBER(PALCombatPlanetScaling), AllPlayers(100)},
        {MEMBER(PALCombatBaseScaling), AllPlayers(100)},
        {MEMBER(PALShipCapturePer10Crew), AllPlayers(5)},
        {MEMBER(PALRecyclingPer10KT), AllPlayers(1)},
        {MEMBER(PALBoardingPartyPer10Crew), AllPlayers(3)},
        {MEMBER(PALGroundAttackPer100Clans), AllPlayers(4)},
        {MEMBER(PALGloryDevice), AllPlayers(5)},
        {MEMBER(PALGloryDamagePer10KT), AllPlayers(2)},
        {MEMBER(PALImperialAssault), AllPlayers(5)},
        {MEMBER(PALRGA), AllPlayers(5)},
        {MEMBER(PALPillage), AllPlayers(5)},
        {MEMBER(FilterPlayerMessages), PerPlayer({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(AlternativeAntiCloak), {0}},
        {MEMBER(AntiCloakImmunity), PerPlayer({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(BayRechargeRate), AllPlayers(52)},
        {MEMBER(BayRechargeBonus), AllPlayers(2)},
        {MEMBER(BeamRechargeRate), AllPlayers(8)},
        {MEMBER(BeamRechargeBonus), AllPlayers(0)},
        {MEMBER(TubeRechargeRate), AllPlayers(45)},
        {MEMBER(BeamHitFighterCharge), AllPlayers(500)},
        {MEMBER(BeamHitShipCharge), AllPlayers(600)},
        {MEMBER(TorpFiringRange), AllPlayers(30000)},
        {MEMBER(BeamFiringRange), AllPlayers(20000)},
        {MEMBER(TorpHitOdds), AllPlayers(65)},
        {MEMBER(BeamHitOdds), AllPlayers(100)},
        {MEMBER(BeamHitBonus), AllPlayers(0)},
        {MEMBER(StrikesPerFighter), AllPlayers(7)},
        {MEMBER(FighterKillOdds), AllPlayers(20)},
        {MEMBER(FighterBeamExplosive), AllPlayers(2)},
        {MEMBER(FighterBeamKill), AllPlayers(2)},
        {MEMBER(ShipMovementSpeed), AllPlayers(75)},
        {MEMBER(FighterMovementSpeed), AllPlayers(235)},
        {MEMBER(BayLaunchInterval), AllPlayers(3)},
        {MEMBER(MaxFightersLaunched), AllPlayers(19)},
        {MEMBER(TorpHitBonus), AllPlayers(0)},
        {MEMBER(TubeRechargeBonus), AllPlayers(0)},
        {MEMBER(ShieldDamageScaling), AllPlayers(80)},
        {MEMBER(HullDamageScaling), AllPlayers(80)},
        {MEMBER(CrewKillScaling), AllPlayers(80)},
        {MEMBER(ExtraFighterBays), PerPlayer({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {MEMBER(BeamHitFighterRange), AllPlayers(100000)},
        {MEMBER(FighterFiringRange), AllPlayers(3000)},
        {MEMBER(AllowAlternativeCombat), {0}},
        {MEMBER(StandoffDistance), {3000}},
        {MEMBER(PlanetsHaveTubes), {0}},
        {MEMBER(FireOnAttackFighters), {0}},
    };
    std::set<std::string> covered = {"GameName"};
    for (const DefaultCase& c : cases) {
        EXPECT_EQ(c.read(), c.want) << c.name;
        EXPECT_TRUE(covered.insert(c.name).second) << c.name;
    }
    for (const ConfigParameter& row : ConfigParameterTable)
        EXPECT_EQ(covered.count(row.Name), 1u) << row.Name << " has no expected default";
    EXPECT_EQ(covered.size(), ConfigParameterTable.size());
    EXPECT_EQ(std::string(HostConfig->GameName, sizeof HostConfig->GameName),
              std::string("KORVAN Game") + std::string(21, '\0'));

    // Slot 0 of every per-player array is never written.
    const auto* bytes = reinterpret_cast<const unsigned char*>(HostConfig);
    for (const ConfigParameter& row : ConfigParameterTable) {
        if (row.Count != 11) continue;
        size_t width = (row.Type == CONFIG_UINT16 || row.Type == CONFIG_INT16) ? 2 : 4;
        for (size_t i = 0; i < width; ++i) EXPECT_EQ(bytes[row.Field - width + i], 0) << row.Name;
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
        std::string name = row.Name;
        if (name == "RaceTaxRate" || name == "ColonialFighterSweepRate" ||
            name == "ColonialFighterSweepRange")
            continue;
        text += name + " = " + row.DefaultText + "\n";
    }
    Load(text);
    EXPECT_EQ(memcmp(HostConfig, defaults.data(), defaults.size()), 0);
}

}  // namespace
