// hostkit set: its options and its run.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "hkcmd/cmdline.h"
#include "hkcmd/command.h"
#include "hkcmd/edit.h"
#include "kit/data/records.h"

namespace hkcmd {
namespace {

struct SetArgs {
    EditRequest Request;
    std::string Kind;
    std::vector<std::string> Words;  // NUMBER, then FIELD=VALUE...
};

// Refused before the game is loaded; the result as for any refusal.
int Refused(const EditRequest& request, const std::string& why) {
    EditResult result;
    result.Status = kStatusProblems;
    result.Refused = why;
    return ReportEdit(request, result);
}

// KIND [NUMBER] FIELD=VALUE... into the plan: every value checked against its
// declaration before the game is even loaded.
int PlanSet(const SetArgs& set, EditPlan* plan) {
    std::string why;
    if (set.Kind == kConfigKind) {
        for (const std::string& word : set.Words) {
            ConfigEdit edit;
            if (!ParseConfigAssignment(word, &edit, &why)) return Refused(set.Request, why);
            plan->Config.push_back(edit);
        }
        return kStatusOk;
    }
    const hostkit::RecordKind* kind = FindKindForEdit(set.Kind, &why);
    if (!kind) return Refused(set.Request, why);
    size_t next = 0;
    uint16_t number = kind->First;
    // A kind of one record may leave out its number.
    if (kind->First != kind->Last || set.Words[0].find('=') == std::string::npos) {
        if (!ParseRecordNumber(*kind, set.Words[0], &number, &why))
            return Refused(set.Request, why);
        next = 1;
    }
    if (next == set.Words.size()) {
        fprintf(stderr, "Error: give at least one FIELD=VALUE after %s %u\n", kind->Name,
                unsigned{number});
        return kStatusUsage;
    }
    for (; next < set.Words.size(); ++next) {
        FieldEdit edit;
        if (!ParseFieldAssignment(*kind, number, set.Words[next], &edit, &why))
            return Refused(set.Request, why);
        plan->Fields.push_back(edit);
    }
    return kStatusOk;
}

}  // namespace

void SetOptions(CLI::App* cmd, std::any* args) {
    SetArgs& set = args->emplace<SetArgs>();
    AddEditOptions(cmd, &set.Request, true);
    cmd->add_option("GAMEDIR", set.Request.GameDir, "The game directory")->required();
    cmd->add_option("KIND", set.Kind,
                    "The record kind as dump names it (ship, planet, starbase, minefield, "
                    "hull, engine, beam, torpedo, game_header, ...), or pconfig for "
                    "pconfig.src's parameters")
        ->required();
    cmd->add_option("VALUES", set.Words,
                    "NUMBER (left out for pconfig and a kind of one record), then "
                    "FIELD=VALUE..., FIELD[INDEX]=VALUE for one element of an array, "
                    "FIELD=V1,V2,... for all of them; for pconfig PARAMETER=VALUE...")
        ->required();
}

int RunSet(std::any* args) {
    SetArgs& set = std::any_cast<SetArgs&>(*args);
    EditPlan plan;
    if (const int status = PlanSet(set, &plan); status != kStatusOk) return status;
    return ReportEdit(set.Request, RunEdit(set.Request, plan));
}

}  // namespace hkcmd
