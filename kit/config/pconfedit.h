/// @file
/// Editing pconfig.src in place: one parameter's value replaced, or one line
/// added, and every other byte of the file kept.
///
/// The file is handled as an image in memory; nothing is read from or written
/// to disk here. Which line holds a parameter, where the section ends and what
/// a value means are the reader's own (pconfig.h, cfgfile.h). The line edited
/// is the first assignment of the parameter inside the section: the one the
/// loader takes the value from. A later repetition, which the loader refuses,
/// and the lines of other sections stay as they are.
///
/// Like every kit call these need a started kit; they leave HostConfig, the
/// loader's assigned flags, the console and the log as they were.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit {

/// What EditConfigImage made.
struct ConfigImageEdit {
    /// The whole edited file, `Size` bytes followed by a zero byte that is not
    /// part of it; from AllocZeroed, released by FreeConfigImageEdit.
    char* Image;
    size_t Size;  ///< bytes of Image
    /// The written line, numbered as the reader counts lines (from 1).
    uint32_t Line;
    /// 1 when the line was added, 0 when an existing line's value was replaced.
    int Added;
    /// The value text written after the "=", zero-terminated.
    char Value[256];
};

/// Sets parameter `name` to `value` in the pconfig.src text `image` (`size`
/// bytes; may be null when `size` is 0).
///
/// `name` is matched as the reader matches it (the whole name, case ignored).
/// `value` is the text that would follow the "=", surrounding white space
/// ignored; it is checked by the reader's own rules for the parameter and the
/// reader's message for a refusal goes into `why`. It is written as the reader
/// reads it back to the same values: numbers in decimal, booleans as Yes/No,
/// languages and scoring methods by their full names, several values joined by
/// ", " (a single value when all of them are equal and the reader lets one
/// stand for all); a text parameter's text as given.
///
/// Replacing keeps the line's name as spelled, the spacing around the "=",
/// a "#" comment after the values (of a parameter that is not text), trailing
/// blanks and the line end. A parameter the section does not assign gets the
/// line "Name = value" after the section's last assignment (or its marker),
/// ended as the file's first line is ended (a line feed in a file without line
/// ends); a last line without a line end gets one first.
///
/// Returns 1 with `*edit` filled (the caller frees it with FreeConfigImageEdit);
/// 0 with the reason in `why` (cut to `whySize`) and `*edit` cleared, for an
/// unknown or obsolete parameter, a refused value, a text longer than the
/// parameter holds, a line feed or carriage return in the value, a resulting
/// line longer than the reader takes at once, or an existing line too long to
/// edit in place. The edited image is read back with the reader before it is
/// returned: it gives the new value for this parameter and for every other the
/// value the old image gave.
int EditConfigImage(const char* image, size_t size, const char* name, const char* value,
                    ConfigImageEdit* edit, char* why, size_t whySize);

/// Releases `edit->Image` and clears the record; a cleared record is fine.
void FreeConfigImageEdit(ConfigImageEdit* edit);

/// The value of parameter `name` that the loader reads from `image` (its
/// default when no line assigns it; defective lines are skipped as the
/// reporting loader skips them), written as EditConfigImage writes values but
/// always with every value: into `dest` (`destSize` bytes, cut to fit).
/// 1 when found; 0 with `why` for an unknown name.
int ReadConfigImageValue(const char* image, size_t size, const char* name, char* dest,
                         size_t destSize, char* why, size_t whySize);

}  // namespace hostkit
