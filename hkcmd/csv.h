// The CSV of hostkit (scores --format csv and the history file): one writer
// and one reader, so every field the writer gives the reader gives back.
//
// A field is written bare when it can be, else quoted with quotes doubled.
// Two encodings keep it safe and exact:
// - Bytes 0 to 31 other than tab, and 127, are written as \xHH (upper-case
//   hex); a backslash followed by "x" is written as \x5C, every other
//   backslash as it is. So each row stays one line and no control byte
//   reaches a spreadsheet.
// - A field that begins with =, +, -, @, tab, carriage return or ' is written
//   quoted with a ' in front, so a spreadsheet shows it as text and never
//   runs it as a formula; the reader drops the ' of a quoted field that
//   begins with one.
#pragma once

#include <string>
#include <vector>

namespace hkcmd {

// One field, encoded (and quoted where needed).
std::string CsvField(const std::string& text);

// Splits CSV text (line ends LF or CR LF, every line ended) into records of
// decoded fields. 0 with `error` ("line N: ...") on a malformed text.
int ReadCsv(const std::string& text, std::vector<std::vector<std::string>>* records,
            std::string* error);

}  // namespace hkcmd
