// hostkit set, restore and copy: edits of a loaded game by the kit's field
// declarations, each value checked against its declaration before anything is
// stored, and the edited game checked with check's rules before anything is
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hkcmd/command.h"

namespace CLI {
class App;
}  // namespace CLI

namespace hostkit {
struct FieldDecl;
struct RecordKind;
}  // namespace hostkit

namespace hkcmd {

// The record kind that stands for pconfig.src's parameters on set's command
// line; the registry has no kind of that name.
inline constexpr const char* kConfigKind = "pconfig";

// One field of one record set to new values, checked against the declaration.
struct FieldEdit {
    const hostkit::RecordKind* Kind = nullptr;
    uint16_t Number = 0;
    const hostkit::FieldDecl* Field = nullptr;
    uint32_t First = 0;           // the first element set
    std::vector<int64_t> Values;  // numeric fields: elements First, First + 1, ...
    std::string Text;             // text fields: the UTF-8 text
};

// One parameter of pconfig.src set to a value, as its line would give it.
struct ConfigEdit {
    std::string Name;
    std::string Value;
};

struct EditPlan {
    std::vector<FieldEdit> Fields;
    std::vector<ConfigEdit> Config;
};

// "ship 17", "game_header 1": how messages name a record.
std::string RecordLabel(const hostkit::RecordKind& kind, uint16_t number);

// The kind named `name` (as the registry names it), or null with the reason
// and the kinds there are in `why`.
const hostkit::RecordKind* FindKindForEdit(const std::string& name, std::string* why);

// `text` as a record number of `kind`; 0 with the reason when it is no number
// or not one of the kind's.
int ParseRecordNumber(const hostkit::RecordKind& kind, const std::string& text, uint16_t* number,
                      std::string* why);

// The field named `name` (its declared name, dump's key; GROUP.FIELD for a
// field of a group), or null with the reason and the kind's fields in `why`.
const hostkit::FieldDecl* FindFieldForEdit(const hostkit::RecordKind& kind, const std::string& name,
                                           std::string* why);

// One FIELD=VALUE of set's command line for record `number` of `kind`, checked
// against the declaration: FIELD[INDEX]=VALUE for one element of an array, a
// comma list for all of its elements, a number or an enumeration's name for a
// number, UTF-8 for a text. 0 with the reason (naming the field and what it
// takes) in `why`.
int ParseFieldAssignment(const hostkit::RecordKind& kind, uint16_t number,
                         const std::string& assignment, FieldEdit* edit, std::string* why);

// NAME=VALUE for pconfig.src; only its form is checked here (the value is
// checked by the reader's rules when it is set).
int ParseConfigAssignment(const std::string& assignment, ConfigEdit* edit, std::string* why);

// restore's plan: every record of `document` (a dump's JSON) compared with
// the dump of the same files now, with --all (`currentAll`) and without
// (`currentPlain`): what either shows is unchanged. Each field that differs
// becomes an edit, a changed pconfig.src value a ConfigEdit. 0 with the
// reason for a document that is no dump, an unknown file, record or key, a
// value its field does not take, or a changed key that is no field (number,
// in_use, owner_race, ...) or is read-only.
int PlanRestore(const std::string& document, const std::string& currentAll,
                const std::string& currentPlain, EditPlan* plan, std::string* why);

// The host files a dump document names, in its order ("file" members).
int DocumentFiles(const std::string& document, std::vector<std::string>* files, std::string* why);

enum EditMode {
    EDIT_SET,   // set and restore: the plan's edits
    EDIT_COPY,  // copy: no edit, every loaded file into ToDir, no check
};

struct EditRequest {
    std::string GameDir;
    std::string RootDir = ".";
    std::string ToDir;  // empty: the game's own files
    EditMode Mode = EDIT_SET;
    bool Force = false;  // write although check finds an error
    bool Backup = true;  // NAME.bak of each replaced file
    bool Json = false;   // the result as a JSON object on standard output
};

struct EditResult {
    int Status = kStatusOk;
    std::vector<std::string> Written;  // files written, as paths
    std::vector<std::string> Backups;  // backups made, as paths
    std::vector<Problem> Problems;     // check's findings on the edited game
    std::vector<std::string> Changes;  // "ship 17 owner: 3 -> 4"
    std::string Refused;               // why nothing was written; empty when written
};

// Loads the game as navrank does, applies the plan (a record not in use is
// refused), checks the edited game in a staging directory with check's rules
// (an error refuses unless Force) and writes it: in place or into ToDir.
// Nothing is written when the plan changes nothing and there is no ToDir.
EditResult RunEdit(const EditRequest& request, const EditPlan& plan);

// What RunEdit did, as text lines for standard output (the warnings and the
// refusal go to `errors`), or as one JSON object.
std::string FormatEditResult(const EditRequest& request, const EditResult& result,
                             std::string* errors);

// The statuses of set and restore, and of copy, for their help.
extern const char* const kEditStatusText;
extern const char* const kCopyStatusText;

// The options set, restore and copy share, bound to `request`: --root,
// --no-backup, --json; with `edits` also --to and --force.
void AddEditOptions(CLI::App* cmd, EditRequest* request, bool edits);

// Writes what RunEdit did (FormatEditResult) to standard output and error;
// the command's status.
int ReportEdit(const EditRequest& request, const EditResult& result);

}  // namespace hkcmd
