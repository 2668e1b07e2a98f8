#include "kit/core/fields.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/cp437.h"
#include "kit/core/message.h"

namespace hostkit {

namespace {

bool HasMember(const FieldDecl& f, uint32_t i) {
    return !(f.Flags & FIELD_NO_MEMBER) && i < f.Count;
}

const unsigned char* MemberAt(const FieldDecl& f, const void* record, uint32_t i) {
    return static_cast<const unsigned char*>(record) + f.Position + size_t{i} * FieldMemberWidth(f);
}

bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// "normal (0) or web (1)", cut to fit.
void SayNames(const FieldDecl& f, char* why, size_t whySize) {
    size_t used = strlen(why);
    for (uint32_t k = 0; k < f.NameCount && used + 1 < whySize; ++k) {
        const char* joint = k == 0 ? "" : (k + 1 == f.NameCount ? " or " : ", ");
        int n = snprintf(why + used, whySize - used, "%s%s (%" PRId64 ")", joint, f.Names[k].Name,
                         f.Names[k].Value);
        if (n < 0) return;
        used += static_cast<size_t>(n);
        if (used >= whySize) used = whySize - 1;
    }
}

}  // namespace

int64_t FieldElement(const FieldDecl& f, const void* record, uint32_t i) {
    if (!record || !HasMember(f, i)) return 0;
    const unsigned char* at = MemberAt(f, record, i);
    const bool isSigned = (f.Flags & FIELD_SIGNED) != 0;
    switch (FieldMemberWidth(f)) {
        case 1: return isSigned ? int64_t{static_cast<signed char>(*at)} : int64_t{*at};
        case 2: {
            uint16_t v;
            memcpy(&v, at, sizeof v);
            return isSigned ? int64_t{static_cast<int16_t>(v)} : int64_t{v};
        }
        default: {
            uint32_t v;
            memcpy(&v, at, sizeof v);
            return isSigned ? int64_t{static_cast<int32_t>(v)} : int64_t{v};
        }
    }
}

void StoreFieldElement(const FieldDecl& f, void* record, uint32_t i, int64_t value) {
    if (!record || !HasMember(f, i)) return;
    auto* at = static_cast<unsigned char*>(record) + f.Position + size_t{i} * FieldMemberWidth(f);
    const auto bits = static_cast<uint64_t>(value);
    switch (FieldMemberWidth(f)) {
        case 1: *at = static_cast<unsigned char>(bits); return;
        case 2: {
            const auto v = static_cast<uint16_t>(bits);
            memcpy(at, &v, sizeof v);
            return;
        }
        default: {
            const auto v = static_cast<uint32_t>(bits);
            memcpy(at, &v, sizeof v);
            return;
        }
    }
}

const char* FieldValueNameOf(const FieldDecl& f, int64_t value) {
    for (uint32_t k = 0; k < f.NameCount; ++k)
        if (f.Names[k].Value == value) return f.Names[k].Name;
    return nullptr;
}

int CheckFieldElement(const FieldDecl& f, int64_t value, char* why, size_t whySize) {
    if (f.Flags & FIELD_READ_ONLY) {
        FormatReason(why, whySize, "%s is read-only", f.Name);
        return 0;
    }
    if (IsTextField(f)) {
        FormatReason(why, whySize, "%s is a text", f.Name);
        return 0;
    }
    if (f.Meaning == MEANING_ENUM) {
        if (FieldValueNameOf(f, value)) return 1;
        FormatReason(why, whySize, "%s must be ", f.Name);
        SayNames(f, why, whySize);
        return 0;
    }
    if (value < f.Low || value > f.High) {
        if (f.Low == f.High)
            FormatReason(why, whySize, "%s must be %" PRId64, f.Name, f.Low);
        else
            FormatReason(why, whySize, "%s must be %" PRId64 " to %" PRId64, f.Name, f.Low, f.High);
        return 0;
    }
    return 1;
}

int ParseFieldElement(const FieldDecl& f, const char* text, int64_t* value, char* why,
                      size_t whySize) {
    if (!text || !value) {
        FormatReason(why, whySize, "%s needs a value", f.Name);
        return 0;
    }
    if (IsTextField(f) || (f.Flags & FIELD_READ_ONLY)) return CheckFieldElement(f, 0, why, whySize);
    for (uint32_t k = 0; k < f.NameCount; ++k) {
        if (SameName(text, f.Names[k].Name)) {
            *value = f.Names[k].Value;
            return 1;
        }
    }
    const char* digits = text + (*text == '-' || *text == '+');
    bool number = *digits != '\0';
    for (const char* c = digits; *c; ++c) number = number && *c >= '0' && *c <= '9';
    errno = 0;
    const long long parsed = number ? strtoll(text, nullptr, 10) : 0;
    if (!number || errno == ERANGE) {
        if (f.Meaning == MEANING_ENUM) {
            FormatReason(why, whySize, "%s must be ", f.Name);
            SayNames(f, why, whySize);
        } else {
            FormatReason(why, whySize, "%s must be a whole number, not '%s'", f.Name, text);
        }
        return 0;
    }
    if (!CheckFieldElement(f, parsed, why, whySize)) return 0;
    *value = parsed;
    return 1;
}

size_t FieldTextUtf8(const FieldDecl& f, const void* record, char* dest, size_t destSize) {
    if (dest && destSize) *dest = '\0';
    if (!record || !IsTextField(f) || (f.Flags & FIELD_NO_MEMBER)) return 0;
    const char* field = static_cast<const char*>(record) + f.Position;
    return Cp437FieldToUtf8(field, f.Count, dest, destSize);
}

int StoreFieldTextUtf8(const FieldDecl& f, void* record, const char* utf8, char* why,
                       size_t whySize) {
    if (!IsTextField(f) || (f.Flags & (FIELD_READ_ONLY | FIELD_NO_MEMBER))) {
        if (!IsTextField(f))
            FormatReason(why, whySize, "%s is not a text", f.Name);
        else
            FormatReason(why, whySize, "%s is read-only", f.Name);
        return 0;
    }
    if (!record || !utf8) {
        FormatReason(why, whySize, "%s needs a text", f.Name);
        return 0;
    }
    char converted[256];
    if (f.Count > sizeof converted) {
        FormatReason(why, whySize, "%s is too long a text to store", f.Name);
        return 0;
    }
    size_t written = 0;
    size_t failedAt = 0;
    const size_t length = strlen(utf8);
    switch (Utf8ToCp437(utf8, length, converted, f.Count, &written, &failedAt)) {
        case UTF8_CP437_OK: break;
        case UTF8_CP437_MALFORMED:
            FormatReason(why, whySize, "%s is not valid UTF-8 (at byte %zu)", f.Name, failedAt + 1);
            return 0;
        case UTF8_CP437_UNMAPPED: {
            // The character itself, as the user typed it.
            size_t end = failedAt + 1;
            while (end < length && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
            FormatReason(why, whySize,
                         "%s: the character '%.*s' has no form in the files' code page", f.Name,
                         static_cast<int>(end - failedAt), utf8 + failedAt);
            return 0;
        }
        case UTF8_CP437_TOO_LONG:
            FormatReason(why, whySize, "%s takes at most %u characters", f.Name, unsigned{f.Count});
            return 0;
    }
    char* field = static_cast<char*>(record) + f.Position;
    memcpy(field, converted, written);
    memset(field + written, ' ', f.Count - written);
    return 1;
}

}  // namespace hostkit
