/// @file
/// The reader of line-oriented assignment files divided into sections.
///
/// Each line is either blank, a "#" comment, a "%" section marker or, inside
/// the wanted section, an assignment "name = value". Assignments go to the
/// caller's handler; every other line goes to it as a pass-through call with
/// no name and no value. A defect ends the run through FatalError with the file
/// name and line number. A physical line longer than 254 characters is read as
/// several lines.
#pragma once

#include <cstdio>

#include "../core/textscan.h"

namespace hostkit {

/// name and value: the trimmed text of an assignment, or both null for a
/// pass-through call. line: the line as read. Non-zero accepts an assignment;
/// zero is fatal. The handler may cut `value` up in place.
using ConfigLineHandler = int (*)(const char* name, char* value, const char* line);

/// Reads `file` to its end (without closing it). `fileName` is only quoted in
/// messages; `sectionName` (case ignored) is the section whose assignments go
/// to `handler`; `startInSection` says whether lines before any marker count as
/// inside it.
void ParseConfigFile(FILE* file, const char* fileName, const char* sectionName, int startInSection,
                     ConfigLineHandler handler);
/// As ParseConfigFile, but a defect is reported with ReportError and handed to
/// `report` (with `context`), and reading goes on with the next line (after a
/// read error it stops). Returns the number of defective lines.
unsigned ParseConfigFileReporting(FILE* file, const char* fileName, const char* sectionName,
                                  int startInSection, ConfigLineHandler handler,
                                  LineDefectHandler report, void* context);

}  // namespace hostkit
