#include "hkcmd/csv.h"

#include <cstdio>

namespace hkcmd {
namespace {

// What a spreadsheet takes for the start of a formula, and the mark itself.
bool NeedsTextMark(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\'';
}

bool NeedsEscape(const std::string& text, size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') return i + 1 < text.size() && text[i + 1] == 'x';
    return (c < 32 && c != '\t') || c == 127;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Decode(const std::string& raw, bool quoted) {
    std::string out;
    size_t i = quoted && !raw.empty() && raw[0] == '\'' ? 1 : 0;
    while (i < raw.size()) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' &&
            HexValue(raw[i + 2]) >= 0 && HexValue(raw[i + 3]) >= 0) {
            out += static_cast<char>(HexValue(raw[i + 2]) * 16 + HexValue(raw[i + 3]));
            i += 4;
            continue;
        }
        out += raw[i++];
    }
    return out;
}

std::string LineError(int line, const char* what) {
    char text[128];
    snprintf(text, sizeof text, "line %d: %s", line, what);
    return text;
}

}  // namespace

std::string CsvField(const std::string& text) {
    std::string body;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!NeedsEscape(text, i)) {
            body += text[i];
            continue;
        }
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
        body += hex;
    }
    const bool mark = !text.empty() && NeedsTextMark(text[0]);
    if (!mark && body.find_first_of(",\"") == std::string::npos) return body;
    std::string out = mark ? "\"'" : "\"";
    for (char c : body) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int ReadCsv(const std::string& text, std::vector<std::vector<std::string>>* records,
            std::string* error) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool started = false;
    int line = 1;
    auto endField = [&] {
        fields.push_back(Decode(field, quoted));
        field.clear();
        quoted = false;
        started = false;
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"' && !started) {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    *error = LineError(line, "a quoted field is not closed");
                    return 0;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
            quoted = true;
            started = true;
            if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                *error = LineError(line, "text after a closing quote");
                return 0;
            }
            continue;
        }
        if (c == ',') {
            endField();
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c == '\n') {
            endField();
            records->push_back(fields);
            fields.clear();
            ++line;
            ++i;
            continue;
        }
        if (c == '"' || c == '\r' || c == '\0') {
            *error = LineError(line, c == '"' ? "a stray quote" : "a stray control byte");
            return 0;
        }
        field += c;
        started = true;
        ++i;
    }
    if (!fields.empty() || started) {
        *error = LineError(line, "the last line has no line end (the file was cut)");
        return 0;
    }
    return 1;
}

}  // namespace hkcmd
