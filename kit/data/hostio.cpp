#include "kit/data/hostio.h"

#include <cstring>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"

namespace hostkit {

int TurnHeaderMissing = 0;

namespace {

TurnHeader CurrentTurn;

// After a fatal end the next kit start reads its game as a fresh process.
void ResetTurnHeader() {
    TurnHeaderMissing = 0;
    memset(&CurrentTurn, 0, sizeof CurrentTurn);
}

}  // namespace

int LoadTurnHeader() {
    AddRestartReset(ResetTurnHeader);
    FILE* fp = OpenGameFile("nextturn.hst", FO_GAMEDIR | FO_OPTIONAL);
    if (fp) {
        if (!ReadRecord(TurnHeaderLayout.data(), TurnHeaderLayout.size(), &CurrentTurn, fp))
            TurnHeaderMissing = 1;
        fclose(fp);
    } else {
        TurnHeaderMissing = 1;
    }
    // A partial read must not leave a header that could match auxdata.hst.
    if (TurnHeaderMissing) memset(&CurrentTurn, 0, sizeof CurrentTurn);
    return 1;
}

const TurnHeader* GetTurnHeader() { return &CurrentTurn; }

TurnHeader* TurnHeaderBlock() { return &CurrentTurn; }

uint16_t GetTurnNumber() { return CurrentTurn.TurnNumber; }

char* CopyTurnTimestamp(char* buffer) {
    KIT_REQUIRE(buffer != nullptr);
    memcpy(buffer, CurrentTurn.Timestamp, sizeof CurrentTurn.Timestamp);
    return buffer;
}

}  // namespace hostkit
