// Test support: temporary game directories built in code.
//
// GameDir makes a fresh directory under the system's temp dir and removes it
// at the end of the test. Binary host files are written through the kit's own
// record codec and layout tables (RecordFile), text files as given.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "kit/core/doscvt.h"

using namespace hostkit;

using Bytes = std::vector<uint8_t>;

// Every file a game can hold, by the name the kit knows it by.
inline constexpr const char* kHostFiles[] = {
    "ship.hst",    "pdata.hst",    "bdata.hst",   "mines.hst",    "gen.hst",      "nextturn.hst",
    "auxdata.hst", "hullspec.dat", "engspec.dat", "beamspec.dat", "torpspec.dat", "truehull.dat",
    "race.nm",     "xyplan.dat",   "planet.nm",   "pconfig.src",  "wormhole.txt", "hullfunc.txt"};

// Object numbers to loop over; a bare brace list would hold ints.
using NumberList = std::initializer_list<uint16_t>;

class GameDir {
public:
    GameDir();
    ~GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void WriteBytes(const std::string& name, const Bytes& bytes) const;
    void WriteText(const std::string& name, const std::string& text) const;
    Bytes ReadBytes(const std::string& name) const;
    std::string ReadText(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Cuts or zero-extends a file to `size` bytes.
    void Resize(const std::string& name, size_t size) const;
    // A subdirectory, created if needed; returns its path.
    std::string Subdir(const std::string& name) const;

private:
    std::string path_;
};

// Every entry of a directory by name: a regular file's bytes, anything else
// (a link, a directory, a FIFO) the bytes "<other>".
using DirectoryListing = std::map<std::string, Bytes>;
DirectoryListing ListDirectory(const std::string& dir);

// The game directory's lock, held by this test process as another run
// (navrank, a save, a hostkit command) would; not inherited by a program the
// test starts meanwhile.
class HeldLock {
public:
    explicit HeldLock(const std::string& dir);
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release();

private:
    int fd_;
};

// True when another open of `dir` could take its lock at once (flock locks
// belong to the open, so this process's own lock counts as another's).
bool LockIsFree(const std::string& dir);

// Writes a binary file piece by piece; closed by Close() or the destructor.
class RecordFile {
public:
    explicit RecordFile(const std::string& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    RecordFile& Word16(uint16_t value);
    RecordFile& Raw(const void* data, size_t size);
    RecordFile& Zeros(size_t size);
    template <std::size_t N, class R>
    RecordFile& Record(const std::array<FieldDescriptor, N>& layout, const R& record) {
        WriteLayout(layout.data(), static_cast<uint16_t>(N), &record);
        return *this;
    }
    void Close();

private:
    void WriteLayout(const FieldDescriptor* table, uint16_t count, const void* record);
    FILE* fp_;
};

// The bytes one record encodes to through a layout.
template <std::size_t N, class R>
Bytes EncodeRecord(const std::array<FieldDescriptor, N>& layout, const R& record);

Bytes EncodeLayout(const FieldDescriptor* table, uint16_t count, const void* record);

template <std::size_t N, class R>
Bytes EncodeRecord(const std::array<FieldDescriptor, N>& layout, const R& record) {
    return EncodeLayout(layout.data(), static_cast<uint16_t>(N), &record);
}

// A fixed-width, space-padded text field (no terminator), as host files hold.
std::string Padded(const std::string& text, size_t width);

// Code page 437 bytes as the UTF-8 a terminal is sent.
std::string Utf8Of(const std::string& cp437);

// The lines of a program's output, split at line feeds (the last one may have
// none); nothing else is taken off.
std::vector<std::string> SplitLines(const std::string& text);
