// Test support for hostkit's command code run in this process: games built
// in code with single records or text files replaced, and check's problems
// in a form that compares well.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "hkcmd/command.h"
#include "kit/core/doscvt.h"
#include "tests/support/fixture.h"
#include "tools/samplegame.h"

// A game directory written from a SampleGame; records and files can then be
// replaced one at a time.
class TestGame {
public:
    explicit TestGame(const SampleGame& game = MakeSmallGame()) : game_(game) {
        EXPECT_TRUE(WriteSampleGame(dir_.path(), game_));
    }
    const GameDir& dir() const { return dir_; }
    const std::string& path() const { return dir_.path(); }

    // Replaces record `number` (1-based) of a file of `header` bytes before
    // its records.
    template <std::size_t N, class R>
    void PutRecord(const std::string& file, size_t header,
                   const std::array<FieldDescriptor, N>& layout, uint16_t number,
                   const R& record) const {
        Bytes bytes = dir_.ReadBytes(file);
        Bytes encoded = EncodeRecord(layout, record);
        size_t at = header + (number - 1u) * encoded.size();
        ASSERT_LE(at + encoded.size(), bytes.size()) << file;
        memcpy(bytes.data() + at, encoded.data(), encoded.size());
        dir_.WriteBytes(file, bytes);
    }
    void Text(const std::string& file, const std::string& text) const {
        dir_.WriteText(file, text);
    }
    void Remove(const std::string& file) const { std::remove(dir_.File(file).c_str()); }

private:
    GameDir dir_;
    SampleGame game_;
};

// A problem reduced to what identifies it.
struct Found {
    std::string Code, File, Kind;
    unsigned Number;
    bool operator==(const Found&) const = default;
    bool operator<(const Found& o) const {
        return std::tie(Code, File, Kind, Number) < std::tie(o.Code, o.File, o.Kind, o.Number);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.Code << " " << f.File << " " << f.Kind << " " << f.Number << "}";
}

// Runs check; every problem must carry a known code of its severity and a
// message that does not repeat its file's name in front.
inline std::vector<hkcmd::Problem> CheckGame(const std::string& dir,
                                             hkcmd::CheckRequest request = {},
                                             int* status = nullptr) {
    request.GameDir = dir;
    if (request.RootDir == ".") request.RootDir = dir;
    std::vector<hkcmd::Problem> problems;
    int s = hkcmd::Check(request, &problems);
    if (status) *status = s;
    for (const hkcmd::Problem& p : problems) {
        bool known = false;
        for (const hkcmd::CheckCode& c : hkcmd::CheckCodes()) known |= p.Code == c.Code;
        EXPECT_TRUE(known) << p.Code;
        EXPECT_NE(p.Message.rfind(p.File + ": ", 0), 0u) << p.File << ": " << p.Message;
        EXPECT_FALSE(p.Message.empty()) << p.Code;
    }
    return problems;
}

inline std::vector<Found> Identified(const std::vector<hkcmd::Problem>& problems) {
    std::vector<Found> out;
    for (const hkcmd::Problem& p : problems)
        out.push_back(Found{p.Code, p.File, p.ObjectKind, p.ObjectNumber});
    return out;
}

inline std::string Described(const std::vector<hkcmd::Problem>& problems) {
    return hkcmd::FormatProblems(problems, false);
}
