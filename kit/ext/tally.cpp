/*
 * Walks every ship slot and builds the ship counts and race scores. ClassifyTallyShip decides
 * whether a ship can be counted, and TallyShips either adds it to the tables or records why it was
 * left out. The range checks in the classifier are what keep the table indexes valid.
 */
#include "kit/ext/tally.h"

#include "kit/data/hullspec.h"
#include "kit/data/ship.h"

namespace hostkit {

TallyShipClass ClassifyTallyShip(uint16_t ship) {
    TallyShipClass c;
    uint32_t owner = ShipOwner(ship);
    uint16_t hull = ShipHull(ship);
    if (owner < 1 || owner > kScoreRaces) {
        c.Verdict = TALLY_BAD_OWNER;
        c.Value = owner;
        return c;
    }
    if (hull < 1 || hull > MaxHulls) {
        c.Verdict = TALLY_BAD_HULL;
        c.Value = hull;
        return c;
    }
    // The hull is looked up only after its range check.
    uint16_t t = TechLevelOfHull(hull);
    if (t < 1 || t > kScoreTechLevels) {
        c.Verdict = TALLY_BAD_TECH_LEVEL;
        c.Value = t;
        return c;
    }
    // The verdict is not set on this path; the caller relies on its initial value.
    c.Race = static_cast<uint16_t>(owner);
    c.TechLevel = t;
    return c;
}

const char* TallyVerdictText(TallyVerdict verdict) {
    switch (verdict) {
        case TALLY_BAD_OWNER: return "owner";
        case TALLY_BAD_HULL: return "hull";
        case TALLY_BAD_TECH_LEVEL: return "hull tech level";
        case TALLY_COUNTED: break;
    }
    return "";
}

uint32_t TechLevelScore(uint16_t techLevel, int squared) {
    return squared ? uint32_t{techLevel} * techLevel : techLevel;
}

uint32_t ShipCountScore(const ShipCountRow& ships, int squared) {
    uint32_t score = 0;
    // Starts at 1 because entry 0 is the row's total. Three ships of level 4 and two of level 10
    // give 32, or 248 squared.
    for (uint16_t t = 1; t <= kScoreTechLevels; ++t) score += ships[t] * TechLevelScore(t, squared);
    return score;
}

ScoreTally TallyShips(int squared) {
    ScoreTally tally;
    for (uint16_t s = 1; s <= MaxShips; ++s) {
        if (!IsShipInUse(s)) continue;
        TallyShipClass c = ClassifyTallyShip(s);
        if (c.Verdict != TALLY_COUNTED) {
            if (tally.LeftOut < kTallyLeftOutKept)
                tally.LeftOutShips[tally.LeftOut] = {s, c.Verdict, c.Value};
            ++tally.LeftOut;
            continue;
        }
        uint16_t r = c.Race;
        uint16_t t = c.TechLevel;
        // Index 0 is the total in both directions: a level 6 ship of race 3 raises [3][6], [0][6],
        // [3][0] and [0][0], and adds 6 or 36 to the score.
        ++tally.ShipCount[r][t];
        ++tally.ShipCount[0][t];
        ++tally.ShipCount[r][0];
        ++tally.ShipCount[0][0];
        tally.RaceScore[r] += TechLevelScore(t, squared);
    }
    return tally;
}

}  // namespace hostkit
