/// @file
/// The two load sequences of a game: the shared specification files, then the
/// configuration and the game's own host files, each in the host's order.
///
/// Call LoadGlobalData first and LoadGameData second, after KitStartup and
/// with GameDirectory/RootDirectory set; give up at the first 0.
#pragma once

#include <cstdint>

namespace hostkit {

///@{
/// The words around the records of pdata.hst, ship.hst and bdata.hst, as read.
extern uint16_t PlanetsLeadingWord;
extern uint16_t ShipsLeadingWord;
extern uint16_t StarbasesLeadingWord;
extern uint16_t StarbasesTrailingWord;
///@}

/// 1 when all eight specification files loaded; else 0 after its message.
int LoadGlobalData();
/// 1 when every required per-game step succeeded; else 0 after its message.
int LoadGameData();

}  // namespace hostkit
