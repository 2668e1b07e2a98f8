/*
 * Reads fixed-layout records and words from game files, reporting files that end early, and
 * converts text between space-padded fields and terminated strings.
 */
#include "kit/core/table.h"

#include <cstring>

#include "kit/core/gamefile.h"

namespace hostkit {

void ReportShortFile(const TableFile& file) {
    if (file.ShortFileMessage)
        ReportError("%s", file.ShortFileMessage);
    else
        ReportError("Can't read file '%s'", file.Name);
}

int LoadRecords(const TableFile& file, const FieldDescriptor* layout, uint16_t fields,
                void* records, size_t recordSize, uint16_t count) {
    FILE* f = OpenGameFile(file.Name, file.Flags);
    if (!f) return 0;
    // A partial read counts as failure, but the records already read stay in place.
    int ok = ReadRecords(layout, fields, records, recordSize, count, f) == count;
    if (!ok) ReportShortFile(file);
    fclose(f);
    return ok;
}

int ReadFileWord(FILE* stream, uint16_t* place) {
    FileWord word{};
    // The word goes through the field layout rather than a raw read, and a failed read stores 0.
    int ok = ReadRecord(FileWordLayout.data(), FileWordLayout.size(), &word, stream);
    *place = ok ? word.Value : 0;
    return ok;
}

int ReadLeadingWord(FILE* stream, const TableFile& file, uint16_t* place) {
    if (ReadFileWord(stream, place)) return 1;
    ReportShortFile(file);
    return 0;
}

char* CopyFieldText(const char* field, size_t width, char* dest) {
    memcpy(dest, field, width);
    dest[width] = '\0';
    return dest;
}

// Writes no terminator: width 5 with "ab" stores "ab" and three spaces, and longer text is cut.
void StoreFieldText(char* field, size_t width, const char* text) {
    size_t i = 0;
    for (; i < width && text[i]; ++i) field[i] = text[i];
    for (; i < width; ++i) field[i] = ' ';
}

}  // namespace hostkit
