/// @file
/// Host configuration: the block of all host parameters, read from pconfig.src.
///
/// HostConfig (owned by the kit's lifecycle) holds one member per parameter,
/// named as in pconfig.src. Per-player arrays have 12 slots indexed by player
/// number; slot 0 is never assigned. Read members directly, for example
/// HostConfig->ScanRange[player], after LoadHostConfig.
///
/// ConfigParameterTable describes every member: its type, value count, range
/// and default text. LoadHostConfig writes all defaults, then reads the file's
/// assignments (the general line reader is ParseConfigFile, cfgfile.h); every
/// defect in the file is fatal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "../core/textscan.h"

namespace hostkit {

/// Every host parameter of the game; HostConfig points to the kit's own.
struct HostConfigBlock {
    ///@{
    /// A host parameter named as pconfig.src names it; ConfigParameterTable
    /// gives its type, value count, range and default.
    uint16_t RecycleRate;
    uint16_t RandomMeteorRate;
    int32_t AllowMinefields;
    int32_t AllowAlchemy;
    int32_t DeleteOldMessages;
    int32_t DisablePasswords;
    uint16_t GroundKillFactor[12];
    uint16_t GroundDefenseFactor[12];
    uint16_t FreeFighters[12];
    uint16_t RaceMiningRate[12];
    uint16_t RaceTaxRate[12];
    int32_t RebelsBuildFighters;
    int32_t ColoniesBuildFighters;
    int32_t RobotsBuildFighters;
    uint16_t CloakFailureRate;
    int32_t RobCloakedShips;
    uint16_t ScanRange[12];
    uint16_t DarkSenseRange;
    int32_t AllowHiss;
    int32_t AllowRebelGroundAttack;
    int32_t AllowSuperRefit;
    int32_t AllowWebMines;
    uint16_t CloakFuelBurn;
    uint16_t SensorRange[12];
    int32_t AllowNewNatives;
    int32_t AllowPlanetAttacks;
    uint16_t BorgAssimilationRate;
    uint16_t WebMineDecayRate;
    uint16_t MineDecayRate[12];
    uint16_t MaximumMinefieldRadius[12];
    uint16_t TransuraniumDecayRate;
    uint16_t StructureDecayPerTurn[12];
    int32_t AllowEatingSupplies;
    int32_t AllowNoFuelMovement;
    uint16_t MineHitOdds[12];
    uint16_t WebMineHitOdds[12];
    uint16_t MineScanRange[12];
    int32_t AllowMinesDestroyMines;
    int32_t AllowEngineShieldBonus;
    uint16_t EngineShieldBonusRate;
    uint16_t FighterSweepRate[12];
    int32_t AllowColoniesSweepWebs;
    uint16_t MineSweepRate[12];
    uint16_t WebMineSweepRate[12];
    uint16_t HissEffectRate;
    uint16_t RobFailureOdds;
    int32_t PlanetsAttackRebels;
    int32_t PlanetsAttackKlingons;
    uint16_t MineSweepRange[12];
    uint16_t WebMineSweepRange[12];
    int32_t AllowScienceMissions;
    uint16_t MineHitOddsWhenCloakedX10[12];
    uint16_t DamageLevelForCloakFail;
    int32_t AllowFedCombatBonus;
    uint16_t MeteorShowerOdds;
    int32_t MeteorShowerOreRanges[8];
    uint16_t LargeMeteorsImpacting;
    int32_t LargeMeteorOreRanges[8];
    int32_t AllowMeteorMessages;
    int32_t AllowOneEngineTowing;
    int32_t AllowHyperWarps;
    uint16_t ClimateDeathRate;
    int32_t AllowGravityWells;
    int32_t CrystalsPreferDeserts;
    int32_t AllowMinesDestroyWebs;
    int32_t ClimateLimitsPopulation;
    int32_t MaxPlanetaryIncome;
    uint16_t IonStormActivity;
    int32_t AllowChunneling;
    int32_t AllowDeluxeSuperSpy;
    int32_t IonStormsHideMines;
    int32_t AllowGloryDevice;
    int32_t AllowAntiCloakShips;
    int32_t AllowGamblingShips;
    int32_t AllowCloakedShipsAttack;
    int32_t AllowShipCloning;
    int32_t AllowBoardingParties;
    int32_t AllowImperialAssault;
    uint16_t RamScoopFuelPerLY;
    int32_t AllowAdvancedRefinery;
    int32_t AllowBioscanners;
    uint16_t ArmadexNotSlowedByMines;
    int32_t UseAccurateFuelModel;
    uint16_t DefenseForUndetectable;
    uint16_t FactoriesForDetectable;
    uint16_t MinesForDetectable;
    uint16_t FighterSweepRange[12];
    uint16_t MineHitDamageFor100KT;
    uint16_t WebHitDamageFor100KT;
    uint16_t GravityWellRange;
    int32_t Language[12];
    int32_t AllowPlayerMessages;
    uint16_t ScoringMethod;
    int32_t TowedShipsBreakFree;
    uint16_t NativeClimateDeathRate;
    int32_t AllowMoreThan50Targets[12];
    int32_t CrystalSinTempBehavior;
    int32_t RGANeedsBeams;
    int32_t AllowRGAOnUnowned;
    int32_t CPEnableLanguage;
    int32_t CPEnableBigTargets;
    int32_t CPEnableRaceName;
    int32_t CPEnableAllies;
    int32_t CPEnableMessage;
    int32_t CPEnableRumor;
    int32_t DelayAllianceCommands;
    uint16_t TerraformRate[12];
    uint16_t MaxColTempSlope;
    uint16_t WebDrainFuelLoss;
    int32_t AllowWormholes;
    uint16_t WrmDisplacement;
    uint16_t WrmRandDisplacement;
    int16_t WrmStabilityAddX10;
    uint16_t WrmRandStability;
    int16_t WrmMassAdd;
    uint16_t WrmRandMass;
    int32_t WrmVoluntaryTravel;
    uint16_t WrmTravelDistDivisor;
    uint16_t WrmTravelWarpSpeed;
    int32_t WrmTravelCloaked;
    uint16_t WrmEntryPowerX100;
    int32_t CPEnableGive;
    int32_t AllowTowCloakedShips;
    uint16_t RobCloakedChance;
    uint16_t PlanetaryTorpsPerTube;
    uint16_t UnitsPerTorpRate[12];
    int32_t AllowESBonusAgainstPlanets;
    uint16_t ShipCloneCostRate[12];
    int32_t AllowHyperjumpGravWells;
    uint16_t NativeCombatSurvivalRate;
    int32_t AllowPrivateerTowCapture;
    int32_t AllowCrystalTowCapture;
    char GameName[32];
    int32_t RoundGravityWells;
    int32_t CPEnableSend;
    int32_t CPEnableJettison;
    int32_t CumulativePillaging;
    int32_t AllowInterceptAttack;
    uint16_t RaceGrowthRate[12];
    uint16_t PlayerRace[12];
    uint16_t ProductionRate[12];
    uint16_t MineOddsWarpBonusX100[12];
    uint16_t CloakMineOddsWarpBonusX100[12];
    uint16_t WebMineOddsWarpBonusX100[12];
    uint16_t MineTravelSafeWarp[12];
    uint16_t CloakedMineTravelSafeWarp[12];
    uint16_t WebMineTravelSafeWarp[12];
    int32_t AllowCloakFailMessages;
    int32_t TonsScoreCountsPlanets;
    uint16_t ExtMissionsStartAt;
    uint16_t WormholeUFOsStartAt;
    uint16_t MaxShipsHissing;
    int32_t AllowExtendedMissions;
    uint16_t SpyDetectionChance;
    int32_t MapTruehullByPlayerRace;
    int32_t AllowWraparoundMap;
    uint16_t WraparoundRectangle[4];
    uint16_t ColonialFighterSweepRate;
    uint16_t ColonialFighterSweepRange;
    int32_t CPEnableRemote;
    int32_t AllowAlliedChunneling;
    uint16_t ColonistTaxRate[12];
    uint16_t NativeTaxRate[12];
    int32_t AllowAlternativeTowing;
    int32_t AllowBeamUpClans;
    int32_t AllowBeamUpMultiple;
    uint16_t SBQBuildPALBoost[12];
    uint16_t SBQNewBuildPALBoost[12];
    int32_t SBQPointsForAging[12];
    int32_t SBQBuildChangePenalty[12];
    uint16_t PALDecayPerTurn[12];
    uint16_t PALPlayerRate[12];
    uint16_t PALCombatAggressor[12];
    uint16_t PALAggressorPointsPer10KT[12];
    uint16_t PALOpponentPointsPer10KT[12];
    uint16_t PALAggressorKillPointsPer10KT[12];
    uint16_t PALOpponentKillPointsPer10KT[12];
    uint16_t PALCombatPlanetScaling[12];
    uint16_t PALCombatBaseScaling[12];
    uint16_t PALShipCapturePer10Crew[12];
    uint16_t PALRecyclingPer10KT[12];
    uint16_t PALBoardingPartyPer10Crew[12];
    uint16_t PALGroundAttackPer100Clans[12];
    uint16_t PALGloryDevice[12];
    uint16_t PALGloryDamagePer10KT[12];
    uint16_t PALImperialAssault[12];
    uint16_t PALRGA[12];
    uint16_t PALPillage[12];
    int32_t FilterPlayerMessages[12];
    int32_t AlternativeAntiCloak;
    int32_t AntiCloakImmunity[12];
    uint16_t BayRechargeRate[12];
    int16_t BayRechargeBonus[12];
    uint16_t BeamRechargeRate[12];
    int16_t BeamRechargeBonus[12];
    uint16_t TubeRechargeRate[12];
    uint16_t BeamHitFighterCharge[12];
    uint16_t BeamHitShipCharge[12];
    int32_t TorpFiringRange[12];
    int32_t BeamFiringRange[12];
    uint16_t TorpHitOdds[12];
    uint16_t BeamHitOdds[12];
    int16_t BeamHitBonus[12];
    uint16_t StrikesPerFighter[12];
    uint16_t FighterKillOdds[12];
    uint16_t FighterBeamExplosive[12];
    uint16_t FighterBeamKill[12];
    uint16_t ShipMovementSpeed[12];
    uint16_t FighterMovementSpeed[12];
    uint16_t BayLaunchInterval[12];
    uint16_t MaxFightersLaunched[12];
    int16_t TorpHitBonus[12];
    int16_t TubeRechargeBonus[12];
    uint16_t ShieldDamageScaling[12];
    uint16_t HullDamageScaling[12];
    uint16_t CrewKillScaling[12];
    int16_t ExtraFighterBays[12];
    int32_t BeamHitFighterRange[12];
    int32_t FighterFiringRange[12];
    int32_t AllowAlternativeCombat;
    int32_t StandoffDistance;
    int32_t PlanetsHaveTubes;
    int32_t FireOnAttackFighters;
    ///@}
};

// ---- Parameter table -------------------------------------------------------
/// Stored value kinds; the codes are part of the table.
enum ConfigParamType : uint32_t {
    CONFIG_UINT8 = 0,     ///< unsigned 8-bit
    CONFIG_UINT16 = 1,    ///< unsigned 16-bit
    CONFIG_INT16 = 2,     ///< signed 16-bit
    CONFIG_INT32 = 3,     ///< signed 32-bit
    CONFIG_BOOL = 4,      ///< 32-bit, 0 or 1
    CONFIG_LANGUAGE = 5,  ///< 32-bit language code, 0 English to 7 Estonian
    CONFIG_SCORING = 6,   ///< 16-bit scoring method, 0 None or 1 Compatible
    CONFIG_STRING = 7,    ///< zero-terminated text field
};

/// Bytes one value of the type takes in HostConfigBlock (a string: one per
/// character of its field); 0 for a code outside the eight.
constexpr uint32_t ConfigValueWidth(uint32_t type) {
    switch (type) {
        case CONFIG_UINT8:
        case CONFIG_STRING: return 1;
        case CONFIG_UINT16:
        case CONFIG_INT16:
        case CONFIG_SCORING: return 2;
        case CONFIG_INT32:
        case CONFIG_BOOL:
        case CONFIG_LANGUAGE: return 4;
        default: return 0;
    }
}

/// One row of ConfigParameterTable: where a parameter lives in HostConfigBlock
/// and how its value is read.
struct ConfigParameter {
    const char* Name;         ///< as pconfig.src writes it; matched ignoring case
    uint32_t Field;           ///< byte offset of the first assigned value (player 1's slot)
    uint32_t Type;            ///< a ConfigParamType
    uint32_t Count;           ///< number of values; for CONFIG_STRING the field size
    const char* DefaultText;  ///< in the file's syntax
    int FillFromOne;          ///< one value may stand for all (booleans, languages)
    ///@{
    /// Range of the numeric types, both ends included; unused by the others.
    int32_t Minimum;
    int32_t Maximum;
    ///@}
};

/// Rows of ConfigParameterTable, one per member of HostConfigBlock.
inline constexpr int ConfigParameterCount = 223;

/// One row per member of HostConfigBlock, in member order.
extern const std::array<ConfigParameter, ConfigParameterCount> ConfigParameterTable;

// ---- Reading pconfig.src ---------------------------------------------------
/// Defaults, then pconfig.src from the game directory (required); returns only
/// when the whole file was accepted.
void LoadHostConfig();
/// As LoadHostConfig, but each defective line is reported, handed to `report`
/// and skipped, and the rest of the file is read. Returns the number of
/// defective lines; a missing file is still fatal.
unsigned LoadHostConfigReporting(LineDefectHandler report, void* context);
/// The file the host's settings are read from.
inline constexpr const char* HostConfigFileName = "pconfig.src";
/// The section of pconfig.src that is this host's (case ignored).
inline constexpr const char* HostConfigSection = "korvan";
/// The row of ConfigParameterTable that the reader assigns for `name` (the
/// whole name, case ignored), or -1.
int FindConfigParameter(const char* name);
/// Reads the pconfig.src text `image` (`size` bytes; may be null when 0) into
/// `block` as LoadHostConfigReporting reads the file into HostConfig: defaults
/// first, then every line, a defective one reported, handed to `report` (may
/// be null) and skipped. HostConfig and IsConfigParameterSet stay as they
/// were. 1 with the number of defective lines in `*defects` (may be null); 0
/// when the image could not be opened as a stream (reported).
int ReadHostConfigImage(const char* image, size_t size, HostConfigBlock* block, unsigned* defects,
                        LineDefectHandler report, void* context);
/// The ConfigLineHandler of pconfig.src: looks the name up and parses the value
/// (which it may cut up in place). 1 when accepted; a refusal reports first.
int AssignConfigParameter(const char* name, char* value, const char* line);
/// Every row's default text through AssignConfigParameter; no row counts as
/// assigned afterwards.
void ApplyConfigDefaults();
/// 1 when pconfig.src assigned row `index` of ConfigParameterTable since the
/// defaults were applied; 0 for a default or an index out of the table.
int IsConfigParameterSet(int index);
/// Value `element` (0-based) of row `index` of HostConfig as pconfig.src
/// writes it: a number in decimal, "Yes" or "No", a language ("English") or a
/// scoring method ("Compatible"), or the whole text of a string row. Into
/// `dest` (`size` bytes, cut to fit); "" for an index or element outside the
/// table.
char* FormatConfigValue(int index, uint32_t element, char* dest, size_t size);
/// As FormatConfigValue, from `block` in place of HostConfig.
char* FormatConfigBlockValue(const HostConfigBlock* block, int index, uint32_t element, char* dest,
                             size_t size);

// ---- Value parsers ---------------------------------------------------------
///@{
/// Each parses `value` (cut into pieces in place) into the row's field of the
/// block being loaded. 1 when stored; 0 when refused, after a message except for
/// a number outside the row's range.
int ParseNumberValue(const ConfigParameter* row, char* value);
int ParseBoolValue(const ConfigParameter* row, char* value);
int ParseLanguageValue(const ConfigParameter* row, char* value);
int ParseScoringValue(const ConfigParameter* row, char* value);
int ParseStringValue(const ConfigParameter* row, char* value);
///@}

// ---- Keywords and players --------------------------------------------------
/// 0-based position of the first keyword of the blank-separated `list` that
/// `word` abbreviates, or -1. A keyword's characters before its first
/// lower-case letter must be given; case is ignored otherwise.
int MatchKeyword(const char* word, const char* list);
/// PlayerRace of players 1 to 11; 0 for any other number.
uint16_t GetPlayerRace(uint16_t player);

}  // namespace hostkit
