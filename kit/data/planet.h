/// @file
/// Planets: the state of the game's 500 planets as the host keeps it in
/// pdata.hst (game directory): owner, friendly code, buildings, minerals,
/// colonists, natives and climate.
///
/// LoadPlanets fills the table once per run; the accessors serve it by planet
/// number 1 to 500. A slot holds a planet when its Number is not 0. Unless a
/// function says otherwise, a number outside 1 to 500, a slot not in use or a
/// value outside a setter's range ends the run through KitAssert. The planet
/// names of planetnm are served here too, for planets that are present.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// One record of pdata.hst; slot n is planet n.
struct PlanetRecord {
    uint32_t Owner;        ///< player 0 to 11; 0: unowned
    uint16_t Number;       ///< 0: the slot holds no planet
    char FriendlyCode[3];  ///< no terminator
    ///@{
    /// Buildings: mines, factories, defense posts.
    uint16_t Mines;
    uint16_t Factories;
    uint16_t Defense;
    ///@}
    uint32_t Cargo[7];    ///< by cargo index; [4] holds colonist clans
    uint32_t Core[4];     ///< by mineral index
    uint16_t Density[4];  ///< by mineral index
    ///@{
    /// Tax rates.
    uint16_t ColonistTax;
    uint16_t NativeTax;
    ///@}
    ///@{
    /// Happiness, signed.
    int16_t ColonistHappiness;
    int16_t NativeHappiness;
    ///@}
    uint32_t NativeGovernment;  ///< as stored, not interpreted
    uint32_t NativeClans;       ///< native population / 100
    uint32_t NativeRace;        ///< 0: no natives
    int16_t TemperatureCode;    ///< 100 minus the temperature
    uint32_t BuildBase;         ///< the build-starbase flag
};

/// The fields of PlanetRecord in file order; the ranges are those an edit
/// may give (the setters' ranges).
inline constexpr FieldDecl PlanetFields[] = {
    FieldInt16As32("owner", offsetof(PlanetRecord, Owner))
        .Player()
        .ShowsName()
        .Describe("The owning player; 0: unowned."),
    FieldInt16("planet_number", offsetof(PlanetRecord, Number))
        .Range(0, 500)
        .Describe("The planet number stored in the record; 0: the slot holds no planet."),
    FieldText("friendly_code", offsetof(PlanetRecord, FriendlyCode), 3)
        .Describe("The friendly code, 3 characters."),
    FieldInt16("mines", offsetof(PlanetRecord, Mines)).Describe("Mines built."),
    FieldInt16("factories", offsetof(PlanetRecord, Factories)).Describe("Factories built."),
    FieldInt16("defense", offsetof(PlanetRecord, Defense)).Describe("Defense posts built."),
    FieldInt32("cargo", offsetof(PlanetRecord, Cargo), 7)
        .Describe("Mined neutronium, tritanium, duranium, molybdenum, colonist clans, supplies, "
                  "megacredits."),
    FieldInt32("core", offsetof(PlanetRecord, Core), 4)
        .Describe("Minerals in the ground: neutronium to molybdenum."),
    FieldInt16("density", offsetof(PlanetRecord, Density), 4)
        .Range(1, 100)
        .Describe("Mineral densities: neutronium to molybdenum."),
    FieldInt16("colonist_tax", offsetof(PlanetRecord, ColonistTax))
        .Range(0, 100)
        .Describe("Colonist tax rate."),
    FieldInt16("native_tax", offsetof(PlanetRecord, NativeTax))
        .Range(0, 100)
        .Describe("Native tax rate."),
    FieldSigned16("colonist_happiness", offsetof(PlanetRecord, ColonistHappiness))
        .Range(-300, 100)
        .Describe("Colonist happiness (signed)."),
    FieldSigned16("native_happiness", offsetof(PlanetRecord, NativeHappiness))
        .Range(-300, 100)
        .Describe("Native happiness (signed)."),
    FieldInt16As32("native_government", offsetof(PlanetRecord, NativeGovernment))
        .Describe("Native government, as stored."),
    FieldInt32("native_clans", offsetof(PlanetRecord, NativeClans))
        .Describe("Native clans (population / 100)."),
    FieldInt16As32("native_race", offsetof(PlanetRecord, NativeRace))
        .Describe("Native race; 0: no natives."),
    FieldSigned16("temperature_code", offsetof(PlanetRecord, TemperatureCode))
        .Describe("100 minus the temperature."),
    FieldInt16As32("build_base", offsetof(PlanetRecord, BuildBase))
        .Range(0, 1)
        .Describe("The build-starbase flag: 1 orders a starbase."),
};

/// The file layout of PlanetRecord, for ReadRecord/WriteRecord.
inline constexpr auto PlanetRecordLayout = LayoutOf<30>(PlanetFields);
static_assert(LayoutFileSize(PlanetRecordLayout) == 85);

// ---- Loading ---------------------------------------------------------------
/// `leadingWord` (required) receives the file's first 16-bit value. 1 on
/// success; 0 after "Can't read file 'pdata.hst'" (earlier planets stay).
int LoadPlanets(uint16_t* leadingWord);
/// Cleanup: frees the table and marks it absent.
void FreePlanets();
/// Empties the table, then puts every planet with a coordinate not 0 in use.
void InitPlanets();

// ---- Records ---------------------------------------------------------------
/// The planet's stored record, to read or change in place.
PlanetRecord* PlanetRecordOf(uint16_t planet);
/// The 501 slots (slot 0 unused), in use or not, created empty if absent.
PlanetRecord* PlanetTable();
/// Checks the number only, not the slot's use.
void PutPlanetRecord(uint16_t planet, const PlanetRecord* record);
/// 1 for a planet in use that lies inside the map; never a fault.
int IsPlanetPresent(uint16_t planet);

// ---- Getters ---------------------------------------------------------------
/// Player 1 to 11, or 0 for an unowned planet.
uint32_t PlanetOwner(uint16_t planet);
///@{
/// The building count, as stored.
uint16_t PlanetMines(uint16_t planet);
uint16_t PlanetFactories(uint16_t planet);
uint16_t PlanetDefense(uint16_t planet);
///@}
/// Cargo index 0 to 6 as for ships; index 4 gives colonists (clans x 100).
uint32_t PlanetCargo(uint16_t planet, uint16_t cargo);
/// A mineral index above 3 gives 0 without any other check.
uint32_t PlanetCoreMinerals(uint16_t planet, uint16_t mineral);
/// Density of mineral 0 to 3; an index above 3 gives 0 without any other
/// check.
uint16_t PlanetDensity(uint16_t planet, uint16_t mineral);
///@{
/// Tax rate as stored; the setters keep it 0 to 100.
uint16_t PlanetColonistTax(uint16_t planet);
uint16_t PlanetNativeTax(uint16_t planet);
///@}
///@{
/// Happiness as stored; the setters keep it -300 to 100.
int16_t PlanetColonistHappiness(uint16_t planet);
int16_t PlanetNativeHappiness(uint16_t planet);
///@}
///@{
/// As stored; native race 0 means no natives.
uint32_t PlanetNativeGovernment(uint16_t planet);
uint32_t PlanetNativeRace(uint16_t planet);
///@}
/// Native clans x 100.
uint32_t PlanetNativePopulation(uint16_t planet);
/// 100 minus the temperature code.
uint16_t PlanetTemperature(uint16_t planet);
/// The build-starbase flag, as stored.
uint32_t PlanetBuildBase(uint16_t planet);
/// 1 when the planet has a native race and a native population, else 0.
int PlanetHasNatives(uint16_t planet);
/// 3 characters and a terminator into `dest` (4 bytes) or, when null, a
/// module-owned buffer overwritten by the next call; returns the buffer.
char* PlanetFriendlyCode(uint16_t planet, char* dest);
/// "Arctic World" ... "Desert World" by temperature.
const char* PlanetClimateText(uint16_t planet);
/// The 20 name characters and a terminator into `dest` (21 bytes) or, when
/// null, a module-owned buffer; requires IsPlanetPresent.
char* PlanetName(uint16_t planet, char* dest);

// ---- Setters ---------------------------------------------------------------
/// Changes the owner only; TransferPlanet hands over the starbase too.
void SetPlanetOwner(uint16_t planet, uint32_t owner);
/// At most 3 characters (required), padded with spaces.
void SetPlanetFriendlyCode(uint16_t planet, const char* text);
///@{
/// Stores the building count as given.
void SetPlanetMines(uint16_t planet, uint16_t value);
void SetPlanetFactories(uint16_t planet, uint16_t value);
void SetPlanetDefense(uint16_t planet, uint16_t value);
///@}
/// Index 4 takes colonists and stores value / 100 clans.
void SetPlanetCargo(uint16_t planet, uint16_t cargo, uint32_t value);
/// Mineral index 0 to 3.
void SetPlanetCoreMinerals(uint16_t planet, uint16_t mineral, uint32_t value);
/// Density 1 to 100.
void SetPlanetDensity(uint16_t planet, uint16_t mineral, uint16_t value);
///@{
/// Tax rates 0 to 100.
void SetPlanetColonistTax(uint16_t planet, uint16_t value);
void SetPlanetNativeTax(uint16_t planet, uint16_t value);
///@}
///@{
/// Limited to -300..100.
void SetPlanetColonistHappiness(uint16_t planet, int16_t value);
void SetPlanetNativeHappiness(uint16_t planet, int16_t value);
///@}
///@{
/// Stores the value as given.
void SetPlanetNativeGovernment(uint16_t planet, uint32_t value);
void SetPlanetNativeRace(uint16_t planet, uint32_t value);
///@}
/// Stores value / 100 native clans.
void SetPlanetNativePopulation(uint16_t planet, uint32_t value);
/// Stores 100 minus `temperature` as the temperature code.
void SetPlanetTemperature(uint16_t planet, uint16_t temperature);
/// Stores the build-starbase flag as given.
void SetPlanetBuildBase(uint16_t planet, uint32_t value);

}  // namespace hostkit
