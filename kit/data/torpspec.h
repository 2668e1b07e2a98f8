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

/// The file layout of TorpedoSpec, for ReadRecord/WriteRecord.
inline constexpr auto TorpedoSpecLayout = LayoutBuilder<10>()
                                              .Bytes(offsetof(TorpedoSpec, Name), 20)
                                              .Int16(offsetof(TorpedoSpec, TorpedoCost))
                                              .Int16(offsetof(TorpedoSpec, LauncherCost))
                                              .Int16(offsetof(TorpedoSpec, Tritanium))
                                              .Int16(offsetof(TorpedoSpec, Duranium))
                                              .Int16(offsetof(TorpedoSpec, Molybdenum))
                                              .Int16(offsetof(TorpedoSpec, Mass))
                                              .Int16(offsetof(TorpedoSpec, TechLevel))
                                              .Int16(offsetof(TorpedoSpec, KillPower))
                                              .Int16(offsetof(TorpedoSpec, DamagePower))
                                              .Build();
static_assert(LayoutFileSize(TorpedoSpecLayout) == 38);

/// torpspec.dat, game directory first, then root; 1 on success, 0 when short.
int LoadTorpedoSpecs();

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
