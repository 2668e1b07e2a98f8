/// @file
/// Torpedo systems: the 10 records of torpspec.dat.
///
/// Accessors take a torpedo number 1 to 10 and end the run through KitAssert
/// for any other. Before loading every field reads as 0. The table is created
/// on first use and freed at kit shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/doscvt.h"
#include "../core/fields.h"

namespace hostkit {

/// One record of torpspec.dat. The name is space-padded, without terminator.
struct TorpedoSpec {
    char Name[20];          ///< shown by TorpedoName
    uint16_t TorpedoCost;   ///< money for one torpedo
    uint16_t LauncherCost;  ///< money for one launcher
    ///@{
    /// A number of the file record, as stored: the three mineral costs, mass,
    /// tech level, kill and damage power.
    uint16_t Tritanium;
    uint16_t Duranium;
    uint16_t Molybdenum;
    uint16_t Mass;
    uint16_t TechLevel;
    uint16_t KillPower;
    uint16_t DamagePower;
    ///@}
};

/// The fields of TorpedoSpec in file order.
inline constexpr FieldDecl TorpedoSpecFields[] = {
    FieldText("name", offsetof(TorpedoSpec, Name), 20).Describe("The torpedo's name."),
    FieldInt16("torpedo_cost", offsetof(TorpedoSpec, TorpedoCost))
        .Describe("Money for one torpedo."),
    FieldInt16("launcher_cost", offsetof(TorpedoSpec, LauncherCost))
        .Describe("Money for one launcher."),
    FieldInt16("tritanium", offsetof(TorpedoSpec, Tritanium)).Describe("Tritanium cost."),
    FieldInt16("duranium", offsetof(TorpedoSpec, Duranium)).Describe("Duranium cost."),
    FieldInt16("molybdenum", offsetof(TorpedoSpec, Molybdenum)).Describe("Molybdenum cost."),
    FieldInt16("mass", offsetof(TorpedoSpec, Mass)).Describe("Mass."),
    FieldInt16("tech_level", offsetof(TorpedoSpec, TechLevel)).Describe("Tech level."),
    FieldInt16("kill_power", offsetof(TorpedoSpec, KillPower)).Describe("Kill power."),
    FieldInt16("damage_power", offsetof(TorpedoSpec, DamagePower)).Describe("Damage power."),
};

/// The file layout of TorpedoSpec, for ReadRecord/WriteRecord.
inline constexpr auto TorpedoSpecLayout = LayoutOf<10>(TorpedoSpecFields);
static_assert(LayoutFileSize(TorpedoSpecLayout) == 38);

/// torpspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadTorpedoSpecs();
/// The 11 slots (slot 0 unused), created empty if absent.
TorpedoSpec* TorpedoSpecTable();

/// The 20 characters (trailing spaces kept) and a terminator into `dest`
/// (21 bytes, required); returns `dest`.
char* TorpedoName(uint16_t torpedo, char* dest);
///@{
/// A field of torpedo record 1 to 10, as stored; TorpedoCost is the money for
/// one torpedo, LauncherCost the money for one launcher.
uint16_t TorpedoCost(uint16_t torpedo);
uint16_t LauncherCost(uint16_t torpedo);
uint16_t TorpedoTritanium(uint16_t torpedo);
uint16_t TorpedoDuranium(uint16_t torpedo);
uint16_t TorpedoMolybdenum(uint16_t torpedo);
uint16_t TorpedoMass(uint16_t torpedo);
uint16_t TorpedoTechLevel(uint16_t torpedo);
uint16_t TorpedoKillPower(uint16_t torpedo);
uint16_t TorpedoDamagePower(uint16_t torpedo);
///@}

}  // namespace hostkit
