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

/// The file layout of BeamSpec, for ReadRecord/WriteRecord.
inline constexpr auto BeamSpecLayout = LayoutBuilder<9>()
                                           .Bytes(offsetof(BeamSpec, Name), 20)
                                           .Int16(offsetof(BeamSpec, Cost))
                                           .Int16(offsetof(BeamSpec, Tritanium))
                                           .Int16(offsetof(BeamSpec, Duranium))
                                           .Int16(offsetof(BeamSpec, Molybdenum))
                                           .Int16(offsetof(BeamSpec, Mass))
                                           .Int16(offsetof(BeamSpec, TechLevel))
                                           .Int16(offsetof(BeamSpec, KillPower))
                                           .Int16(offsetof(BeamSpec, DamagePower))
                                           .Build();
static_assert(LayoutFileSize(BeamSpecLayout) == 36);

/// beamspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadBeamSpecs();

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
