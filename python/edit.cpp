// Record members made from the kit's field declarations: read through the
// generic accessor, assigned after the declaration's check, into the game's
// copy of the record, which saving writes back.
#include <Python.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/core/cp437.h"
#include "kit/data/records.h"
#include "python/binding.h"

namespace hkpy {
namespace {

constexpr size_t kWhySize = 256;

std::string TypeName(const py::handle& value) { return Py_TYPE(value.ptr())->tp_name; }

bool IsScalar(const FieldDecl& f) { return f.Kind != FIELD_BYTES && f.Count == 1; }

// An integer element; TypeError for anything without __index__. A text
// names a value of an enumeration.
int64_t ElementOf(const FieldDecl& f, const py::handle& value) {
    if (f.Meaning == MEANING_ENUM && PyUnicode_Check(value.ptr())) {
        std::string name = value.cast<std::string>();
        char why[kWhySize];
        int64_t parsed = 0;
        if (name.find('\0') != std::string::npos ||
            !ParseFieldElement(f, name.c_str(), &parsed, why, sizeof why))
            throw py::value_error(name.find('\0') != std::string::npos
                                      ? std::string(f.Name) + " holds a zero byte"
                                      : std::string(why));
        return parsed;
    }
    py::detail::make_caster<Int> caster;
    if (PyBool_Check(value.ptr()) || !caster.load(value, true))
        throw py::type_error(std::string(f.Name) + " takes an int, not " + TypeName(value));
    return static_cast<Int&>(caster).Value;
}

void Check(const FieldDecl& f, int64_t value) {
    char why[kWhySize];
    if (!CheckFieldElement(f, value, why, sizeof why)) throw py::value_error(why);
}

// Stores `value` into the field of `record` when it passes the declaration;
// true when the record changed. Nothing is stored when anything is refused.
bool Assign(const FieldDecl& f, void* record, const py::handle& value) {
    if (IsTextField(f)) {
        if (!PyUnicode_Check(value.ptr()))
            throw py::type_error(std::string(f.Name) + " takes a str, not " + TypeName(value));
        if (FieldValue(f, record).equal(value)) return false;
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
        if (!utf8) {
            PyErr_Clear();
            throw py::value_error(std::string(f.Name) + " holds a character that is not text");
        }
        std::string text(utf8, static_cast<size_t>(size));
        if (text.find('\0') != std::string::npos)
            throw py::value_error(std::string(f.Name) + " holds a zero byte");
        char why[kWhySize];
        if (!StoreFieldTextUtf8(f, record, text.c_str(), why, sizeof why))
            throw py::value_error(why);
        return true;
    }
    if (IsScalar(f)) {
        int64_t v = ElementOf(f, value);
        if (v == FieldElement(f, record, 0)) return false;
        Check(f, v);
        StoreFieldElement(f, record, 0, v);
        return true;
    }
    // Several values: a sequence of exactly as many (bytes too, for bytes).
    if (PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr()))
        throw py::type_error(std::string(f.Name) + " takes a sequence of " +
                             std::to_string(f.Count) + " ints, not " + TypeName(value));
    py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != f.Count)
        throw py::value_error(std::string(f.Name) + " takes " + std::to_string(f.Count) +
                              " values, not " + std::to_string(items.size()));
    std::vector<int64_t> values;
    for (uint32_t i = 0; i < f.Count; ++i) values.push_back(ElementOf(f, items[i]));
    bool changed = false;
    for (uint32_t i = 0; i < f.Count; ++i) {
        if (values[i] == FieldElement(f, record, i)) continue;
        Check(f, values[i]);
        changed = true;
    }
    for (uint32_t i = 0; changed && i < f.Count; ++i)
        if (values[i] != FieldElement(f, record, i)) StoreFieldElement(f, record, i, values[i]);
    return changed;
}

}  // namespace

py::object FieldValue(const FieldDecl& f, const void* record) {
    if (IsTextField(f)) {
        std::string text(Cp437Utf8Size(f.Count), '\0');
        text.resize(FieldTextUtf8(f, record, text.data(), text.size()));
        return py::str(text);
    }
    if (IsScalar(f)) return py::int_(FieldElement(f, record, 0));
    py::tuple values(f.Count);
    for (uint32_t i = 0; i < f.Count; ++i) values[i] = py::int_(FieldElement(f, record, i));
    return values;
}

const RecordKind& KindNamed(const char* name) {
    const RecordKind* kind = FindRecordKind(name);
    if (!kind) throw std::logic_error(std::string("no record kind ") + name);
    return *kind;
}

void* RecordOfObject(GameData& game, const RecordKind& kind, int number) {
    void* record = CopiedRecord(game, kind, number);
    if (!record)
        throw py::key_error("no " + std::string(kind.Name) + " " + std::to_string(number) +
                            " since the game was saved");
    return record;
}

bool ShownField(const FieldDecl& f) {
    return !(f.Flags & (FIELD_SECRET | FIELD_NO_MEMBER)) && !f.Group;
}

void AssignField(GameData& game, const RecordKind& kind, uint16_t field, int number, void* record,
                 const py::handle& value) {
    const FieldDecl& f = kind.Fields[field];
    if (f.Flags & FIELD_READ_ONLY) {
        char why[kWhySize];
        CheckFieldElement(f, 0, why, sizeof why);
        throw py::attribute_error(why);
    }
    if (!Assign(f, record, value)) return;
    NoteEdit(game, EditedField{static_cast<uint16_t>(&kind - RecordKinds().data()),
                               static_cast<uint16_t>(number), field});
}

}  // namespace hkpy
