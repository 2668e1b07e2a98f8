/// @file
/// Beam weapons: the 10 records of beamspec.dat.
///
/// Accessors take a beam number 1 to 10 and end the run through KitAssert for
/// any other. Before loading every field reads as 0. The table is created on
/// first use and freed at kit shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// One record of beamspec.dat. The name is space-padded, without terminator.
struct BeamSpec {
    char Name[20];  ///< shown by BeamName
    ///@{
    /// A number of the file record, as stored: the money cost, the three
    /// mineral costs, mass, tech level, kill and damage power.
    uint16_t Cost;
    uint16_t Tritanium;
    uint16_t Duranium;
    uint16_t Molybdenum;
    uint16_t Mass;
    uint16_t TechLevel;
    uint16_t KillPower;
    uint16_t DamagePower;
    ///@}
};

/// The fields of BeamSpec in file order.
inline constexpr FieldDecl BeamSpecFields[] = {
    FieldText("name", offsetof(BeamSpec, Name), 20).Describe("The beam's name."),
    FieldInt16("cost", offsetof(BeamSpec, Cost)).Describe("Money cost."),
    FieldInt16("tritanium", offsetof(BeamSpec, Tritanium)).Describe("Tritanium cost."),
    FieldInt16("duranium", offsetof(BeamSpec, Duranium)).Describe("Duranium cost."),
    FieldInt16("molybdenum", offsetof(BeamSpec, Molybdenum)).Describe("Molybdenum cost."),
    FieldInt16("mass", offsetof(BeamSpec, Mass)).Describe("Mass."),
    FieldInt16("tech_level", offsetof(BeamSpec, TechLevel)).Describe("Tech level."),
    FieldInt16("kill_power", offsetof(BeamSpec, KillPower)).Describe("Kill power."),
    FieldInt16("damage_power", offsetof(BeamSpec, DamagePower)).Describe("Damage power."),
};

/// The file layout of BeamSpec, for ReadRecord/WriteRecord.
inline constexpr auto BeamSpecLayout = LayoutOf<9>(BeamSpecFields);
static_assert(LayoutFileSize(BeamSpecLayout) == 36);

/// beamspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadBeamSpecs();
/// The 11 slots (slot 0 unused), created empty if absent.
BeamSpec* BeamSpecTable();

/// The 20 characters (trailing spaces kept) and a terminator into `dest`
/// (21 bytes, required); returns `dest`.
char* BeamName(uint16_t beam, char* dest);
///@{
/// A field of beam record 1 to 10, as stored.
uint16_t BeamCost(uint16_t beam);
uint16_t BeamTritanium(uint16_t beam);
uint16_t BeamDuranium(uint16_t beam);
uint16_t BeamMolybdenum(uint16_t beam);
uint16_t BeamMass(uint16_t beam);
uint16_t BeamTechLevel(uint16_t beam);
uint16_t BeamKillPower(uint16_t beam);
uint16_t BeamDamagePower(uint16_t beam);
///@}

}  // namespace hostkit
