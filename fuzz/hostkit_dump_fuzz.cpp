// hostkit dump over arbitrary bytes of one binary host file: never a crash,
// and always a JSON document on the way out, the file whole or as its error.
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hkcmd/command.h"

namespace {

// The first input byte indexes this order, and the dump seeds are numbered by the same order, so
// both must change together.
constexpr const char* kBinaryFiles[] = {
    "ship.hst",     "pdata.hst",    "bdata.hst",    "mines.hst",   "gen.hst",
    "nextturn.hst", "auxdata.hst",  "hullspec.dat", "engspec.dat", "beamspec.dat",
    "torpspec.dat", "truehull.dat", "race.nm",      "xyplan.dat",  "planet.nm"};
constexpr size_t kFileCount = sizeof kBinaryFiles / sizeof kBinaryFiles[0];

const std::string& ScratchDir() {
    // Made on the first call and kept for the process, so later inputs share one directory.
    static std::string dir = [] {
        const char* base = getenv("FUZZ_TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/hostkit-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (!made) abort();
        return std::string(made);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* name = kBinaryFiles[data[0] % kFileCount];
    const std::string path = ScratchDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    hkcmd::DumpRequest request;
    request.GameDir = ScratchDir();
    request.RootDir = ScratchDir();
    request.Files = {name};
    request.All = (data[0] & 0x80) != 0;
    std::string json;
    const int status = hkcmd::Dump(request, &json, nullptr);
    // Valid JSON of valid UTF-8; the file's object whole or its error form,
    // never both.
    rapidjson::Document out;
    out.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (out.HasParseError() || !out.IsArray() || out.Size() != 1 || !out[0u].IsObject()) abort();
    const bool records = out[0u].HasMember("records");
    if (records == out[0u].HasMember("error")) abort();
    if ((status == hkcmd::kStatusOk) != records) abort();
    remove(path.c_str());
    return 0;
}
