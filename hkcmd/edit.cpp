// hostkit set, restore and copy: values read by the kit's field declarations,
// the game loaded as navrank loads it, edited, checked with check's rules in
// a staging directory and only then written.
#include "hkcmd/edit.h"

#include <rapidjson/document.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "hkcmd/cmdline.h"
#include "hkcmd/files.h"
#include "hkcmd/game.h"
#include "hkcmd/guard.h"
#include "hkcmd/json.h"
#include "kit/config/pconfedit.h"
#include "kit/core/cp437.h"
#include "kit/core/fields.h"
#include "kit/core/gamefile.h"
#include "kit/data/loadseq.h"
#include "kit/data/records.h"
#include "kit/ext/save.h"

using namespace hostkit;

namespace hkcmd {

const char* const kEditStatusText =
    "\nExit status:\n"
    "  0  written (or nothing to change: then nothing is written)\n"
    "  1  refused or failed: a value its field does not take, an unknown kind, field or\n"
    "     record, a record not in use, a game that does not load, an edited game that\n"
    "     check finds an error in (without --force), or a file that could not be\n"
    "     written; nothing is written then\n"
    "  2  command-line error\n";

const char* const kCopyStatusText =
    "\nExit status:\n"
    "  0  every file the game was loaded from written into DIR\n"
    "  1  the game does not load, DIR is refused (a link, the game directory, not a\n"
    "     directory), or a file could not be written; nothing is written then\n"
    "  2  command-line error\n";

namespace {

constexpr size_t kWhySize = 256;

std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

std::string Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return "";
    const size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

bool Settable(const FieldDecl& field) {
    return !(field.Flags & (FIELD_READ_ONLY | FIELD_SECRET | FIELD_NO_MEMBER)) &&
           field.Meaning != MEANING_RECORDS;
}

// The field of `kind` in `group` (null: at the record's top level) that dump
// shows under the key `name`.
const FieldDecl* FieldNamed(const RecordKind& kind, const char* group, std::string_view name) {
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        const bool sameGroup = f.Meaning == MEANING_RECORDS ||
                               (group ? f.Group && strcmp(f.Group, group) == 0 : !f.Group);
        if (!sameGroup || (f.Flags & FIELD_SECRET)) continue;
        if (name == f.Name) return &f;
    }
    return nullptr;
}

std::string FieldList(const RecordKind& kind) {
    std::string list;
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        if (!Settable(f)) continue;
        if (!list.empty()) list += ", ";
        if (f.Group) list += std::string(f.Group) + ".";
        list += f.Name;
        if (f.Kind != FIELD_BYTES && f.Count > 1) list += "[" + std::to_string(f.Count) + "]";
    }
    return list;
}

// A text as the field takes it: stored into a scratch record, never the kit's.
int CheckText(const RecordKind& kind, const FieldDecl& field, const std::string& text,
              std::string* why) {
    std::vector<unsigned char> scratch(kind.RecordSize);
    char reason[kWhySize] = "";
    if (StoreFieldTextUtf8(field, scratch.data(), text.c_str(), reason, sizeof reason)) return 1;
    *why = reason;
    return 0;
}

int CheckElement(const FieldDecl& field, int64_t value, std::string* why) {
    char reason[kWhySize] = "";
    if (CheckFieldElement(field, value, reason, sizeof reason)) return 1;
    *why = reason;
    return 0;
}

int ParseElement(const FieldDecl& field, const std::string& text, int64_t* value,
                 std::string* why) {
    char reason[kWhySize] = "";
    if (ParseFieldElement(field, Trimmed(text).c_str(), value, reason, sizeof reason)) return 1;
    *why = reason;
    return 0;
}

std::string NotSettable(const FieldDecl& field) {
    if (field.Meaning == MEANING_RECORDS)
        return std::string(field.Name) + " holds records of its own (" +
               (field.Group ? field.Group : "") + "): set them by their kind";
    return std::string(field.Name) + " is read-only";
}

// The elements an array field is given as "a,b,c".
std::vector<std::string> CommaList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

std::string RecordLabel(const RecordKind& kind, uint16_t number) {
    return std::string(kind.Name) + " " + std::to_string(number);
}

const RecordKind* FindKindForEdit(const std::string& name, std::string* why) {
    const RecordKind* kind = FindRecordKind(name.c_str());
    if (kind) return kind;
    std::string kinds;
    for (const RecordKind& k : RecordKinds()) {
        kinds += k.Name;
        kinds += ", ";
    }
    *why = "unknown record kind '" + name + "'; the kinds are " + kinds + "and " + kConfigKind +
           " (pconfig.src's parameters)";
    return nullptr;
}

int ParseRecordNumber(const RecordKind& kind, const std::string& text, uint16_t* number,
                      std::string* why) {
    const std::string range = std::to_string(kind.First) + " to " + std::to_string(kind.Last);
    char* end = nullptr;
    errno = 0;
    const long long n = text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' '
                            ? -1
                            : strtoll(text.c_str(), &end, 10);
    if (n < 0 || errno || !end || *end) {
        *why = "'" + text + "' is no " + kind.Name + " number (" + range + ")";
        return 0;
    }
    if (n < kind.First || n > kind.Last) {
        *why = std::string(kind.Name) + " " + text + " is not one of the game's: " + kind.Name +
               " numbers are " + range;
        return 0;
    }
    *number = static_cast<uint16_t>(n);
    return 1;
}

const FieldDecl* FindFieldForEdit(const RecordKind& kind, const std::string& name,
                                  std::string* why) {
    // GROUP.FIELD names a field of a group as dump nests it; FIELD alone does too.
    const size_t dot = name.find('.');
    const std::string group = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
    for (uint16_t i = 0; i < kind.FieldCount; ++i) {
        const FieldDecl& f = kind.Fields[i];
        if (f.Flags & FIELD_SECRET) continue;
        if (!group.empty() && (!f.Group || group != f.Group)) continue;
        if (bare == f.Name) return &f;
    }
    *why =
        std::string(kind.Name) + " has no field '" + name + "'; its fields are " + FieldList(kind);
    return nullptr;
}

int ParseFieldAssignment(const RecordKind& kind, uint16_t number, const std::string& assignment,
                         FieldEdit* edit, std::string* why) {
    const std::string label = RecordLabel(kind, number) + ": ";
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        *why = "'" + assignment + "' is not FIELD=VALUE";
        return 0;
    }
    std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    // FIELD[INDEX]: one element of an array; FIELD[ROW][COLUMN] of a matrix.
    std::vector<long long> indexes;
    const size_t open = name.find('[');
    for (size_t at = open; at != std::string::npos && at < name.size();) {
        char* end = nullptr;
        errno = 0;
        const char* digits = name.c_str() + at + 1;
        const long long i =
            name[at] != '[' || *digits < '0' || *digits > '9' ? -1 : strtoll(digits, &end, 10);
        if (i < 0 || errno || !end || *end != ']' || indexes.size() == 2) {
            *why = Joined({label, "'", name, "' is not FIELD, FIELD[INDEX] or FIELD[ROW][COLUMN]"});
            return 0;
        }
        indexes.push_back(i);
        at = static_cast<size_t>(end + 1 - name.c_str());
    }
    if (open != std::string::npos) name.resize(open);
    std::string reason;
    const FieldDecl* field = FindFieldForEdit(kind, name, &reason);
    if (!field) {
        *why = label + reason;
        return 0;
    }
    long long index = indexes.empty() ? -1 : indexes[0];
    if (indexes.size() == 2) {
        const long long columns = field->Columns;
        if (!columns || indexes[1] >= columns || indexes[0] >= field->Count / columns) {
            *why = label + field->Name +
                   (columns ? " has rows 0 to " + std::to_string(field->Count / columns - 1) +
                                  " of columns 0 to " + std::to_string(columns - 1)
                            : std::string(" is no matrix: give FIELD[INDEX]"));
            return 0;
        }
        index = indexes[0] * columns + indexes[1];
    }
    if (!Settable(*field)) {
        *why = label + NotSettable(*field);
        return 0;
    }
    *edit = FieldEdit{&kind, number, field, 0, {}, {}};
    if (IsTextField(*field)) {
        if (index >= 0) {
            *why = label + field->Name + " is a text: give it whole, without [INDEX]";
            return 0;
        }
        if (!CheckText(kind, *field, value, &reason)) {
            *why = label + reason;
            return 0;
        }
        edit->Text = value;
        return 1;
    }
    const uint32_t count = FieldElements(*field);
    if (index >= 0) {
        if (static_cast<unsigned long long>(index) >= count) {
            *why = label + field->Name + " has elements 0 to " + std::to_string(count - 1) +
                   ", not " + std::to_string(index);
            return 0;
        }
        edit->First = static_cast<uint32_t>(index);
    }
    const std::vector<std::string> parts =
        index < 0 && count > 1 ? CommaList(value) : std::vector<std::string>{value};
    if (index < 0 && count > 1 && parts.size() != count) {
        *why = label + field->Name + " takes " + std::to_string(count) +
               " values separated by commas (given " + std::to_string(parts.size()) +
               "), or one as " + field->Name + "[INDEX]=VALUE with INDEX 0 to " +
               std::to_string(count - 1);
        return 0;
    }
    for (const std::string& part : parts) {
        int64_t v = 0;
        if (!ParseElement(*field, part, &v, &reason)) {
            *why = label + reason;
            return 0;
        }
        edit->Values.push_back(v);
    }
    return 1;
}

int ParseConfigAssignment(const std::string& assignment, ConfigEdit* edit, std::string* why) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || Trimmed(assignment.substr(0, equals)).empty()) {
        *why = "'" + assignment + "' is not PARAMETER=VALUE";
        return 0;
    }
    edit->Name = Trimmed(assignment.substr(0, equals));
    edit->Value = assignment.substr(equals + 1);
    return 1;
}

// ---- restore ---------------------------------------------------------------

namespace {

using rapidjson::Value;

// A value of a document in a message: a list or object by its size only, so
// that a document nested however deep is never walked.
std::string Shown(const Value& v) {
    if (v.IsArray()) return "a list of " + std::to_string(v.Size());
    if (v.IsObject()) return "an object";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    return text.size() > 60 ? text.substr(0, 57) + "..." : text;
}

const Value* Member(const Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string Key(const Value::ConstMemberIterator& it) {
    return std::string(it->name.GetString(), it->name.GetStringLength());
}

// What dump shows now of one thing (a file, a record, a member): with --all
// and without, since a document may come from either, and lists inside a
// record (a hull's functions, auxdata.hst's entries) differ between them.
struct Now {
    const Value* All = nullptr;
    const Value* Plain = nullptr;

    bool Exists() const { return All || Plain; }
    const Value& Any() const { return All ? *All : *Plain; }
    // Unchanged: what either dump shows.
    bool Holds(const Value& v) const { return (All && *All == v) || (Plain && *Plain == v); }
    Now operator[](const char* key) const {
        return Now{All ? Member(*All, key) : nullptr, Plain ? Member(*Plain, key) : nullptr};
    }
};

const Value* NumberedIn(const Value* records, uint32_t number) {
    if (!records || !records->IsArray()) return nullptr;
    for (const Value& r : records->GetArray()) {
        const Value* n = Member(r, "number");
        if (n && n->IsUint() && n->GetUint() == number) return &r;
    }
    return nullptr;
}

// The record numbered `number` in a list of records.
Now Numbered(const Now& records, uint32_t number) {
    return Now{NumberedIn(records.All, number), NumberedIn(records.Plain, number)};
}

// A pconfig.src value of dump as the text of its line.
std::string ConfigValueText(const Value& v) {
    if (v.IsBool()) return v.GetBool() ? "Yes" : "No";
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsArray()) {
        std::string text;
        for (const Value& e : v.GetArray()) {
            if (!text.empty()) text += ", ";
            text += e.IsArray() ? Shown(e) : ConfigValueText(e);
        }
        return text;
    }
    return Shown(v);
}

class Planner {
public:
    explicit Planner(EditPlan* plan) : plan_(plan) {}

    int File(const Value& given, const Now& now) {
        const Value* name = Member(given, "file");
        const std::string file(name->GetString(), name->GetStringLength());
        const int row = FindLoadStep(file.c_str());
        const Value* records = Member(given, "records");
        if (records && !records->IsArray()) return Refuse(file + ": records is no array");
        if (!now["records"].Exists() && records && !records->Empty())
            return Refuse(file + ": does not load now, so its records cannot be compared");
        for (auto it = given.MemberBegin(); it != given.MemberEnd(); ++it) {
            const std::string key = Key(it);
            if (key == "file" || key == "needs" || key == "records" || key == "error" ||
                key == "not_read")
                continue;
            const Now was = now[key.c_str()];
            if (was.Holds(it->value)) continue;
            if (!was.Exists()) return Refuse(Joined({file, ": no key '", key, "'"}));
            if (!FrameMember(row, file, key, it->value)) return 0;
        }
        if (!records) return 1;
        if (row == LOAD_STEP_PCONFIG) return Config(*records, now["records"]);
        return Records(file, KindOf(row), *records, now["records"]);
    }

    const std::string& Why() const { return why_; }

private:
    int Refuse(const std::string& why) {
        why_ = why;
        return 0;
    }

    static const RecordKind* KindOf(int row) {
        for (const RecordKind& k : RecordKinds())
            if (k.Step == row && !(k.Flags & (RECORDS_FRAME | RECORDS_NESTED))) return &k;
        return nullptr;
    }

    // A member beside a file's records: a field of the file's frame.
    int FrameMember(int row, const std::string& file, const std::string& key, const Value& v) {
        for (const RecordKind& k : RecordKinds()) {
            if (k.Step != row || !(k.Flags & RECORDS_FRAME)) continue;
            if (const FieldDecl* f = FieldNamed(k, nullptr, key)) return Field(k, k.First, *f, v);
        }
        return Refuse(file + ": '" + key + "' is shown by dump but cannot be set");
    }

    // Records of `kind` (null: a file the kit does not write) matched by number.
    int Records(const std::string& where, const RecordKind* kind, const Value& given,
                const Now& now) {
        for (const Value& r : given.GetArray()) {
            const Value* n = Member(r, "number");
            if (!n || !n->IsUint()) return Refuse(where + ": a record without its number");
            const uint32_t number = n->GetUint();
            const Now was = Numbered(now, number);
            if (!was.Exists())
                return Refuse(where + ": no record " + std::to_string(number) +
                              (kind ? " (" + std::string(kind->Name) + " numbers are " +
                                          std::to_string(kind->First) + " to " +
                                          std::to_string(kind->Last) + ")"
                                    : ""));
            if (was.Holds(r)) continue;
            if (!kind)
                return Refuse(where + ": record " + std::to_string(number) +
                              " differs, but this file is not written by hostkit");
            if (!Record(*kind, static_cast<uint16_t>(number), nullptr, r, was)) return 0;
        }
        return 1;
    }

    // A group of fields shown as an object of its own, or null.
    static const char* GroupNamed(const RecordKind& kind, const std::string& key) {
        for (uint16_t i = 0; i < kind.FieldCount; ++i) {
            const FieldDecl& g = kind.Fields[i];
            if (g.Group && key == g.Group && g.Meaning != MEANING_RECORDS) return g.Group;
        }
        return nullptr;
    }

    // The members of one record object (or of its group `group`).
    int Record(const RecordKind& kind, uint16_t number, const char* group, const Value& given,
               const Now& now) {
        const std::string label = RecordLabel(kind, number);
        if (!given.IsObject())
            return Refuse(label + ": " + (group ? group : "record") + " is no object");
        for (auto it = given.MemberBegin(); it != given.MemberEnd(); ++it) {
            const std::string key = Key(it);
            const Now was = now[key.c_str()];
            if (!was.Exists()) return Refuse(Joined({label, ": no key '", key, "'"}));
            if (was.Holds(it->value)) continue;
            const FieldDecl* f = FieldNamed(kind, group, key);
            if (!f && !group && was.Any().IsObject()) {
                if (const char* inner = GroupNamed(kind, key)) {
                    if (!Record(kind, number, inner, it->value, was)) return 0;
                    continue;
                }
            }
            if (!f)
                return Refuse(
                    Joined({label, ": '", key, "' is shown by dump but is no field of ", kind.Name,
                            ", so it cannot be set (it is ", Shown(was.Any()), ")"}));
            if (f->Meaning == MEANING_RECORDS) {
                const RecordKind* nested = f->Group ? FindRecordKind(f->Group) : nullptr;
                if (!nested || !it->value.IsArray())
                    return Refuse(Joined({label, ": ", key, " is no list of records"}));
                if (!Records(Joined({label, " ", key}), nested, it->value, was)) return 0;
                continue;
            }
            if (!Field(kind, number, *f, it->value)) return 0;
        }
        return 1;
    }

    int Element(const RecordKind& kind, uint16_t number, const FieldDecl& f, const Value& v,
                int64_t* out) {
        std::string why;
        const std::string label = RecordLabel(kind, number) + ": ";
        if (v.IsString()) {
            if (!ParseElement(f, std::string(v.GetString(), v.GetStringLength()), out, &why))
                return Refuse(label + why);
            return 1;
        }
        if (!v.IsInt64()) return Refuse(label + f.Name + " takes whole numbers, not " + Shown(v));
        *out = v.GetInt64();
        if (!CheckElement(f, *out, &why)) return Refuse(label + why);
        return 1;
    }

    int Field(const RecordKind& kind, uint16_t number, const FieldDecl& f, const Value& v) {
        const std::string label = RecordLabel(kind, number) + ": ";
        if (!Settable(f)) return Refuse(label + NotSettable(f) + " (it was changed)");
        FieldEdit edit{&kind, number, &f, 0, {}, {}};
        std::string why;
        if (IsTextField(f)) {
            if (!v.IsString()) return Refuse(label + f.Name + " is a text, not " + Shown(v));
            edit.Text.assign(v.GetString(), v.GetStringLength());
            if (!CheckText(kind, f, edit.Text, &why)) return Refuse(label + why);
        } else if (FieldElements(f) > 1) {
            // A matrix is shown as its rows.
            std::vector<const Value*> elements;
            const uint32_t columns = f.Columns ? f.Columns : FieldElements(f);
            if (v.IsArray() && v.Size() * columns == FieldElements(f)) {
                for (const Value& row : v.GetArray()) {
                    if (!f.Columns) {
                        elements.push_back(&row);
                    } else if (row.IsArray() && row.Size() == columns) {
                        for (const Value& e : row.GetArray()) elements.push_back(&e);
                    }
                }
            }
            if (elements.size() != FieldElements(f))
                return Refuse(label + f.Name + " takes a list of " +
                              (f.Columns ? std::to_string(FieldElements(f) / f.Columns) +
                                               " rows of " + std::to_string(f.Columns)
                                         : std::to_string(FieldElements(f))) +
                              " values, not " + Shown(v));
            for (const Value* e : elements) {
                int64_t n = 0;
                if (!Element(kind, number, f, *e, &n)) return 0;
                edit.Values.push_back(n);
            }
        } else {
            int64_t n = 0;
            if (!Element(kind, number, f, v, &n)) return 0;
            edit.Values.push_back(n);
        }
        plan_->Fields.push_back(std::move(edit));
        return 1;
    }

    // pconfig.src's parameters: a changed value is set as its line would give it.
    int Config(const Value& given, const Now& now) {
        for (const Value& r : given.GetArray()) {
            const Value* n = Member(r, "number");
            if (!n || !n->IsUint()) return Refuse("pconfig.src: a parameter without its number");
            const Now was = Numbered(now, n->GetUint());
            if (!was.Exists())
                return Refuse("pconfig.src: no parameter " + std::to_string(n->GetUint()));
            if (was.Holds(r)) continue;
            const Value* name = Member(was.Any(), "name");
            const std::string parameter(name->GetString(), name->GetStringLength());
            const std::string label =
                "pconfig.src parameter " + std::to_string(n->GetUint()) + " (" + parameter + ")";
            for (auto it = r.MemberBegin(); it != r.MemberEnd(); ++it) {
                const std::string key = Key(it);
                const Now old = was[key.c_str()];
                if (!old.Exists()) return Refuse(Joined({label, ": no key '", key, "'"}));
                if (old.Holds(it->value)) continue;
                if (key != "value")
                    return Refuse(
                        Joined({label, ": '", key,
                                "' is shown by dump but cannot be set; change its value"}));
                plan_->Config.push_back(ConfigEdit{parameter, ConfigValueText(it->value)});
            }
        }
        return 1;
    }

    EditPlan* plan_;
    std::string why_;
};

int ParseDocument(const std::string& text, rapidjson::Document* doc, const char* what,
                  std::string* why) {
    // Iterative: a document nested however deep needs no stack.
    doc->Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc->HasParseError() || !doc->IsArray()) {
        *why = std::string(what) + " is not a dump: JSON, an array of file objects";
        return 0;
    }
    for (const Value& file : doc->GetArray()) {
        const Value* name = Member(file, "file");
        if (!name || !name->IsString()) {
            *why = std::string(what) + " is not a dump: an element without \"file\"";
            return 0;
        }
    }
    return 1;
}

}  // namespace

int DocumentFiles(const std::string& document, std::vector<std::string>* files, std::string* why) {
    rapidjson::Document doc;
    if (!ParseDocument(document, &doc, "the document", why)) return 0;
    files->clear();
    for (const Value& file : doc.GetArray()) {
        const Value& name = *Member(file, "file");
        const std::string text(name.GetString(), name.GetStringLength());
        if (FindLoadStep(text.c_str()) < 0) {
            *why = "the document names '" + ValidUtf8(text) + "', which is no host file";
            return 0;
        }
        files->push_back(text);
    }
    return 1;
}

int PlanRestore(const std::string& document, const std::string& currentAll,
                const std::string& currentPlain, EditPlan* plan, std::string* why) {
    rapidjson::Document given;
    rapidjson::Document all;
    rapidjson::Document plain;
    if (!ParseDocument(document, &given, "the document", why)) return 0;
    if (!ParseDocument(currentAll, &all, "the game's dump", why)) return 0;
    if (!ParseDocument(currentPlain, &plain, "the game's dump", why)) return 0;
    auto fileIn = [](const rapidjson::Document& doc, int row) -> const Value* {
        for (const Value& f : doc.GetArray())
            if (FindLoadStep(Member(f, "file")->GetString()) == row) return &f;
        return nullptr;
    };
    Planner planner(plan);
    for (const Value& file : given.GetArray()) {
        const std::string name = Member(file, "file")->GetString();
        const int row = FindLoadStep(name.c_str());
        const Now now{fileIn(all, row), fileIn(plain, row)};
        if (!now.Exists()) {
            *why = name + ": not in the game's dump";
            return 0;
        }
        if (!planner.File(file, now)) {
            *why = planner.Why();
            return 0;
        }
    }
    return 1;
}

// ---- Loading, editing, checking, writing -------------------------------------

namespace {

// The messages of a failed kit call, one line, for a refusal.
std::string Reason(const std::string& messages, const char* otherwise) {
    std::string text;
    for (const std::string& line : MessageLines(messages)) {
        if (!text.empty()) text += "; ";
        text += line;
    }
    return text.empty() ? otherwise : text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "300, 300, ..., 300" as "300": a parameter of several equal values shown once.
std::string OneForAll(const std::string& values) {
    std::string first = values.substr(0, values.find(", "));
    for (size_t at = 0; at < values.size(); at += first.size() + 2) {
        if (values.compare(at, first.size(), first) != 0) return values;
        const size_t end = at + first.size();
        if (end != values.size() && values.compare(end, 2, ", ") != 0) return values;
    }
    return first;
}

// A fresh directory for the staged copy of the edited game, removed with
// everything in it when this goes, however the edit ends.
class StagingDirectory {
public:
    StagingDirectory() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostkit-edit-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        error_ = errno;
    }
    ~StagingDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
};

// Copies `from` into `to` byte for byte; 0 with errno set when it could not.
int CopyFileBytes(const std::string& from, const std::string& to) {
    FILE* in = fopen(from.c_str(), "rb");
    if (!in) return 0;
    FILE* out = fopen(to.c_str(), "wbx");
    if (!out) {
        const int error = errno;
        fclose(in);
        errno = error;
        return 0;
    }
    char buffer[65536];
    size_t n = 0;
    int ok = 1;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
    if (ferror(in)) ok = 0;
    const int error = errno;
    fclose(in);
    if (fclose(out) != 0) ok = 0;
    if (!ok && !errno) errno = error ? error : EIO;
    return ok;
}

class GameEditor {
public:
    GameEditor(const EditRequest& request, const EditPlan& plan, EditResult* result)
        : request_(request), plan_(plan), result_(result) {}
    ~GameEditor() { EndGameEdit(edit_); }
    GameEditor(const GameEditor&) = delete;
    GameEditor& operator=(const GameEditor&) = delete;

    void Run() {
        std::string problem = GameDirectoryProblem(request_.GameDir);
        if (problem.empty())
            problem = RootDirectoryProblem(request_.GameDir, request_.RootDir, AllLoadSteps());
        if (!problem.empty()) {
            Refuse(problem);
            return;
        }
        if (!request_.ToDir.empty() && !TargetUsable()) return;
        Edit();
        RestartKitWithoutGame();
        // Nothing written leaves no new directory either.
        if (madeTarget_ && result_->Status != kStatusOk) rmdir(request_.ToDir.c_str());
    }

private:
    void Edit() {
        if (!Load(true)) return;
        const bool changed = !result_->Changes.empty() || !configChanged_.empty();
        if (request_.Mode == EDIT_SET && !changed && request_.ToDir.empty()) return;
        if (request_.Mode == EDIT_SET && !Checked()) return;
        if (request_.Mode == EDIT_SET && !Load(false)) return;
        Write();
    }

    void Refuse(const std::string& why) {
        result_->Refused = why;
        result_->Status = kStatusProblems;
    }

    // --to DIR and copy's DIR: an existing directory or a new one in an
    // existing parent, never a link, never the game directory itself.
    bool TargetUsable() {
        std::string dir = request_.ToDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        struct stat st {};
        if (lstat(dir.c_str(), &st) != 0) {
            if (errno == ENOENT && mkdir(dir.c_str(), 0777) == 0) {
                madeTarget_ = true;
                return true;
            }
            Refuse("unable to use the directory '" + request_.ToDir + "': " + strerror(errno));
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            Refuse("'" + request_.ToDir + "' is a symbolic link; give the directory itself");
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            Refuse("'" + request_.ToDir + "' is not a directory");
            return false;
        }
        struct stat game {};
        if (stat(request_.GameDir.c_str(), &game) == 0 && game.st_dev == st.st_dev &&
            game.st_ino == st.st_ino) {
            Refuse("'" + request_.ToDir + "' is the game directory itself" +
                   (request_.Mode == EDIT_COPY ? "" : "; leave out --to to write in place"));
            return false;
        }
        return true;
    }

    // Loads the game as navrank does; the first time begins the edit and
    // applies the plan, noting the changes. The second time (after the check
    // restarted the kit) the same plan gives the same records again; the
    // edit's images are still those of the first load, so a file changed
    // since then is refused by the save.
    bool Load(bool first) {
        std::string messages;
        RestartKit(request_.GameDir, request_.RootDir);
        const int loaded = RunGuarded(
            [] { return LoadGlobalData() == 1 && LoadGameData() == 1 ? 1 : 0; }, &messages);
        if (loaded != 1) {
            Refuse("the game does not load, so it cannot be edited: " +
                   Reason(messages, "the kit ended the load"));
            RestartKitWithoutGame();
            return false;
        }
        std::string why;
        const int applied = RunGuarded(
            [&] {
                if (first) {
                    edit_ = BeginGameEdit();
                    if (!edit_) return 0;
                    NoteUnreadFiles();
                }
                return Apply(first, &why);
            },
            &messages);
        if (applied == 1) return true;
        // A save cut short was completed by the edit's start: the files are
        // newer than what was loaded, so once more from the load.
        if (first && !edit_ && why.empty() && !retried_) {
            retried_ = true;
            return Load(true);
        }
        Refuse(why.empty() ? Reason(messages, "the kit ended the edit") : why);
        RestartKitWithoutGame();
        return false;
    }

    // The host files the load did not read (wormhole.txt with wormholes off,
    // ...) still belong to the game: the staged copy gets them too, so that
    // an edit that makes the load read them is checked with them.
    void NoteUnreadFiles() {
        bool loaded[LOAD_STEP_COUNT] = {};
        GameEditFile file{};
        for (int i = 0; GetGameEditFile(edit_, i, &file); ++i) loaded[file.Step] = true;
        for (int row = 0; row < LoadStepCount; ++row) {
            if (loaded[row]) continue;
            if (FindLoadStepFile(LoadSteps[row]) != LOAD_FILE_PRESENT) continue;
            const FoundGameFile found = LastFoundGameFile(LoadSteps[row].File);
            if (found.Found && found.Regular) unread_.push_back(found.Path);
        }
    }

    static std::string Element(const FieldDecl& f, int64_t v) {
        const char* name = f.Meaning == MEANING_ENUM ? FieldValueNameOf(f, v) : nullptr;
        return name ? std::string(name) : std::to_string(v);
    }

    int Apply(bool first, std::string* why) {
        if (request_.Mode == EDIT_COPY) return 1;
        // Every record is looked at before anything is stored.
        for (const FieldEdit& e : plan_.Fields) {
            if (e.Kind->InUse && !e.Kind->InUse(e.Number)) {
                *why = RecordLabel(*e.Kind, e.Number) +
                       " is not in use: only a record in use can be set";
                return 0;
            }
            if (!e.Kind->Record(e.Number)) {
                *why = RecordLabel(*e.Kind, e.Number) + " is not held by the kit";
                return 0;
            }
        }
        for (const FieldEdit& e : plan_.Fields) {
            void* record = e.Kind->Record(e.Number);
            const std::string label = RecordLabel(*e.Kind, e.Number) + " " + e.Field->Name;
            if (IsTextField(*e.Field)) {
                // Stored into a copy first: a text that gives the bytes the
                // field holds (the same text with blanks after it) changes nothing.
                auto* bytes = static_cast<unsigned char*>(record);
                std::vector<unsigned char> copy(bytes, bytes + e.Kind->RecordSize);
                char reason[kWhySize] = "";
                if (!StoreFieldTextUtf8(*e.Field, copy.data(), e.Text.c_str(), reason,
                                        sizeof reason)) {
                    *why = RecordLabel(*e.Kind, e.Number) + ": " + reason;
                    return 0;
                }
                if (memcmp(copy.data() + e.Field->Position, bytes + e.Field->Position,
                           e.Field->Count) == 0)
                    continue;
                std::vector<char> text(Cp437Utf8Size(e.Field->Count) + 1);
                FieldTextUtf8(*e.Field, record, text.data(), text.size());
                memcpy(bytes + e.Field->Position, copy.data() + e.Field->Position, e.Field->Count);
                if (first) Note(label + ": " + Quoted(text.data()) + " -> " + Quoted(e.Text));
                continue;
            }
            for (size_t i = 0; i < e.Values.size(); ++i) {
                const uint32_t element = e.First + static_cast<uint32_t>(i);
                const int64_t old = FieldElement(*e.Field, record, element);
                if (old == e.Values[i]) continue;
                StoreFieldElement(*e.Field, record, element, e.Values[i]);
                std::string name = label;
                if (e.Field->Columns)
                    name += "[" + std::to_string(element / e.Field->Columns) + "][" +
                            std::to_string(element % e.Field->Columns) + "]";
                else if (FieldElements(*e.Field) > 1)
                    name += "[" + std::to_string(element) + "]";
                if (first)
                    Note(name + ": " + Element(*e.Field, old) + " -> " +
                         Element(*e.Field, e.Values[i]));
            }
        }
        return first ? ApplyConfig(why) : 1;
    }

    void Note(const std::string& change) { result_->Changes.push_back(change); }

    // pconfig.src's edits live in the edit's image of the file, which a
    // restart of the kit leaves alone: set once. A value the file gives
    // already changes nothing.
    int ApplyConfig(std::string* why) {
        for (const ConfigEdit& c : plan_.Config) {
            size_t size = 0;
            const unsigned char* bytes = GameEditImage(edit_, LOAD_STEP_PCONFIG, &size);
            if (!bytes) return 0;
            const std::string image(reinterpret_cast<const char*>(bytes), size);
            char reason[kWhySize] = "";
            ConfigImageEdit edited{};
            if (!EditConfigImage(image.data(), image.size(), c.Name.c_str(), c.Value.c_str(),
                                 &edited, reason, sizeof reason)) {
                *why = "pconfig.src: " + std::string(reason);
                return 0;
            }
            char before[256] = "";
            char after[256] = "";
            ReadConfigImageValue(image.data(), image.size(), c.Name.c_str(), before, sizeof before,
                                 reason, sizeof reason);
            ReadConfigImageValue(edited.Image, edited.Size, c.Name.c_str(), after, sizeof after,
                                 reason, sizeof reason);
            FreeConfigImageEdit(&edited);
            if (strcmp(before, after) == 0) continue;
            if (!SetConfigParameterText(edit_, c.Name.c_str(), c.Value.c_str())) return 0;
            configChanged_.push_back(c.Name);
            Note("pconfig.src " + c.Name + ": " + OneForAll(before) + " -> " + OneForAll(after));
        }
        return 1;
    }

    // The edited game saved into a staging directory and checked there with
    // check's rules, as navrank would load it.
    bool Checked() {
        StagingDirectory staging;
        if (staging.Path().empty()) {
            Refuse(std::string("unable to make a directory to check the edited game in: ") +
                   strerror(staging.Error()));
            return false;
        }
        std::string messages;
        const SaveOptions options{staging.Path().c_str(), 0, DefaultSaveOptions.WaitMilliseconds};
        if (RunGuarded([&] { return SaveGameEdit(edit_, &options); }, &messages) != 1) {
            Refuse("unable to check the edited game: " +
                   Reason(messages, "the kit ended the save"));
            return false;
        }
        for (const std::string& path : unread_) {
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (!CopyFileBytes(path, staging.Path() + "/" + name)) {
                Refuse("unable to check the edited game: unable to copy '" + path +
                       "': " + strerror(errno));
                return false;
            }
        }
        CheckRequest check;
        check.GameDir = staging.Path();
        check.RootDir = staging.Path();
        Check(check, &result_->Problems);
        const std::string& target = request_.ToDir.empty() ? request_.GameDir : request_.ToDir;
        size_t errors = 0;
        for (Problem& p : result_->Problems) {
            for (std::string* text : {&p.File, &p.Message, &p.Detail}) {
                for (size_t at; (at = text->find(staging.Path())) != std::string::npos;)
                    text->replace(at, staging.Path().size(), target);
            }
            errors += p.Level == SEVERITY_ERROR;
        }
        if (errors && !request_.Force) {
            Refuse("the edited game fails check (" + std::to_string(errors) +
                   (errors == 1 ? " error" : " errors") +
                   "): navrank would not score it (--force writes it anyway)");
            return false;
        }
        return true;
    }

    void Write() {
        struct Planned {
            std::string Path;
            bool Backup;
        };
        std::vector<Planned> planned;
        GameEditFile file{};
        for (int i = 0; GetGameEditFile(edit_, i, &file); ++i) {
            if (request_.ToDir.empty()) {
                if (file.Changed) planned.push_back({file.Path, request_.Backup});
                continue;
            }
            const std::string path = request_.ToDir + "/" + file.Name;
            struct stat st {};
            planned.push_back({path, request_.Backup && lstat(path.c_str(), &st) == 0});
        }
        std::string messages;
        const SaveOptions options{request_.ToDir.empty() ? nullptr : request_.ToDir.c_str(),
                                  request_.Backup ? 1 : 0, DefaultSaveOptions.WaitMilliseconds};
        if (RunGuarded([&] { return SaveGameEdit(edit_, &options); }, &messages) != 1) {
            Refuse(Reason(messages, "the kit ended the save"));
            return;
        }
        for (const Planned& p : planned) {
            result_->Written.push_back(p.Path);
            if (p.Backup) result_->Backups.push_back(p.Path + SaveBackupSuffix);
        }
    }

    const EditRequest& request_;
    const EditPlan& plan_;
    EditResult* result_;
    GameEdit* edit_ = nullptr;
    std::vector<std::string> unread_;
    std::vector<std::string> configChanged_;
    bool retried_ = false;
    bool madeTarget_ = false;
};

}  // namespace

EditResult RunEdit(const EditRequest& request, const EditPlan& plan) {
    EditResult result;
    GameEditor(request, plan, &result).Run();
    return result;
}

std::string FormatEditResult(const EditRequest& request, const EditResult& result,
                             std::string* errors) {
    // check's report of the edited game, whenever it found anything.
    if (!result.Problems.empty()) {
        CheckRequest report;
        report.GameDir = request.ToDir.empty() ? request.GameDir : request.ToDir;
        *errors += FormatCheckReport(report, result.Problems);
    }
    if (!result.Refused.empty()) *errors += "Error: " + result.Refused + "; nothing written\n";
    if (request.Json) {
        JsonText json;
        json.StartObject();
        json.Member("game", request.GameDir);
        if (request.ToDir.empty())
            json.NullMember("to");
        else
            json.Member("to", request.ToDir);
        json.Key("changes");
        json.StartArray();
        for (const std::string& c : result.Changes) json.Value(c);
        json.EndArray();
        json.Key("written");
        json.StartArray();
        for (const std::string& w : result.Written) json.Value(w);
        json.EndArray();
        json.Key("backups");
        json.StartArray();
        for (const std::string& b : result.Backups) json.Value(b);
        json.EndArray();
        for (const Severity level : {SEVERITY_ERROR, SEVERITY_WARNING}) {
            json.Key(level == SEVERITY_ERROR ? "errors" : "warnings");
            json.StartArray();
            for (const Problem& p : result.Problems) {
                if (p.Level != level) continue;
                json.StartObject();
                json.Member("file", p.File);
                json.Member("code", p.Code);
                json.Member("message", p.Detail.empty() ? p.Message : p.Message + ": " + p.Detail);
                json.EndObject();
            }
            json.EndArray();
        }
        if (result.Refused.empty())
            json.NullMember("refused");
        else
            json.Member("refused", result.Refused);
        json.EndObject();
        return std::string(json.View()) + "\n";
    }
    if (!result.Refused.empty()) return "";
    std::string out;
    for (const std::string& c : result.Changes) out += c + "\n";
    if (result.Written.empty()) return out + "nothing to change in " + request.GameDir + "\n";
    for (size_t i = 0; i < result.Written.size(); ++i) out += "wrote " + result.Written[i] + "\n";
    for (const std::string& b : result.Backups) out += "kept the old file as " + b + "\n";
    return out;
}

void AddEditOptions(CLI::App* cmd, EditRequest* request, bool edits) {
    cmd->footer(edits ? kEditStatusText : kCopyStatusText);
    cmd->add_option("--root", request->RootDir,
                    "Directory of the shared specification files (default: .)");
    if (edits) {
        cmd->add_option("--to", request->ToDir,
                        "Write the edited game (every file it was loaded from) into DIR, "
                        "leaving the game as it is; DIR is made when its parent exists");
        cmd->add_flag("--force", request->Force,
                      "Write even when check finds an error in the edited game");
    }
    cmd->add_flag(
        "--no-backup", [request](int64_t) { request->Backup = false; },
        "Keep no NAME.bak of a replaced file");
    cmd->add_flag("--json", request->Json,
                  "Print the result as JSON: game, to, changes, written, backups, errors, "
                  "warnings, refused");
}

int ReportEdit(const EditRequest& request, const EditResult& result) {
    std::string errors;
    const std::string out = FormatEditResult(request, result, &errors);
    fputs((isatty(STDERR_FILENO) ? TerminalText(errors) : errors).c_str(), stderr);
    // A change quotes the game's texts: on a terminal their control bytes are glyphs.
    const bool terminal = !request.Json && isatty(STDOUT_FILENO);
    if (!out.empty() && !WriteStandardOutput(terminal ? TerminalText(out) : out))
        return kStatusProblems;
    return result.Status;
}

}  // namespace hkcmd
