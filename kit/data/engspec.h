/// @file
/// Engines: the 9 records of engspec.dat.
///
/// Accessors take an engine number 1 to 9 and end the run through KitAssert
/// for any other. Before loading every field reads as 0. The table is created
/// on first use and freed at kit shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"
#include "../core/limits.h"

namespace hostkit {

/// One record of engspec.dat. The name is space-padded, without terminator.
struct EngineSpec {
    char Name[20];  ///< shown by EngineName
    ///@{
    /// A number of the file record, as stored: the money cost, the three
    /// mineral costs and the tech level.
    uint16_t Cost;
    uint16_t Tritanium;
    uint16_t Duranium;
    uint16_t Molybdenum;
    uint16_t TechLevel;
    ///@}
    uint32_t FuelUse[MaxWarp];  ///< warp 1 first
};

/// The fields of EngineSpec in file order.
inline constexpr FieldDecl EngineSpecFields[] = {
    FieldText("name", offsetof(EngineSpec, Name), 20).Describe("The engine's name."),
    FieldInt16("cost", offsetof(EngineSpec, Cost)).Describe("Money cost."),
    FieldInt16("tritanium", offsetof(EngineSpec, Tritanium)).Describe("Tritanium cost."),
    FieldInt16("duranium", offsetof(EngineSpec, Duranium)).Describe("Duranium cost."),
    FieldInt16("molybdenum", offsetof(EngineSpec, Molybdenum)).Describe("Molybdenum cost."),
    FieldInt16("tech_level", offsetof(EngineSpec, TechLevel)).Describe("Tech level."),
    FieldInt32("fuel_use", offsetof(EngineSpec, FuelUse), MaxWarp)
        .Describe("Fuel use at warp 1 to 9, warp 1 first."),
};

/// The file layout of EngineSpec, for ReadRecord/WriteRecord.
inline constexpr auto EngineSpecLayout = LayoutOf<15>(EngineSpecFields);
static_assert(LayoutFileSize(EngineSpecLayout) == 66);

/// engspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadEngineSpecs();
/// The 10 slots (slot 0 unused), created empty if absent.
EngineSpec* EngineSpecTable();

/// The 20 characters (trailing spaces kept) and a terminator into `dest`
/// (21 bytes, required); returns `dest`.
char* EngineName(uint16_t engine, char* dest);
///@{
/// A field of engine record 1 to 9, as stored.
uint16_t EngineCost(uint16_t engine);
uint16_t EngineTritanium(uint16_t engine);
uint16_t EngineDuranium(uint16_t engine);
uint16_t EngineMolybdenum(uint16_t engine);
uint16_t EngineTechLevel(uint16_t engine);
///@}
/// Fuel use at `warp` 0 to 9; 0 at warp 0.
uint32_t EngineFuelUse(uint16_t engine, uint16_t warp);

}  // namespace hostkit
