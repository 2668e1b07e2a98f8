#include "tests/support/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/core/cp437.h"

using namespace hostkit;

GameDir::GameDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "navrank-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and so needs a writable, terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path_ = buf.data();
}

GameDir::~GameDir() {
    // With an error_code remove_all reports a failed removal there and does not throw it out of
    // the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void GameDir::WriteBytes(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << File(name);
}

void GameDir::WriteText(const std::string& name, const std::string& text) const {
    WriteBytes(name, Bytes(text.begin(), text.end()));
}

// A missing file reads as empty, just like a file of no bytes; Exists tells the two apart.
Bytes GameDir::ReadBytes(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GameDir::ReadText(const std::string& name) const {
    Bytes b = ReadBytes(name);
    return std::string(b.begin(), b.end());
}

bool GameDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

void GameDir::Resize(const std::string& name, size_t size) const {
    std::filesystem::resize_file(File(name), size);
}

std::string GameDir::Subdir(const std::string& name) const {
    std::filesystem::create_directories(File(name));
    return File(name);
}

RecordFile::RecordFile(const std::string& path) : fp_(fopen(path.c_str(), "wb")) {
    if (!fp_) ADD_FAILURE() << "cannot create " << path;
}

RecordFile::~RecordFile() { Close(); }

void RecordFile::Close() {
    if (fp_) fclose(fp_);
    // Makes a second call do nothing, such as the destructor's after an explicit Close. Later
    // writes are skipped.
    fp_ = nullptr;
}

RecordFile& RecordFile::Word16(uint16_t value) {
    // Low byte first on any machine: 0x1234 is written as 34 12.
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return Raw(b, 2);
}

RecordFile& RecordFile::Raw(const void* data, size_t size) {
    if (fp_ && size && fwrite(data, 1, size, fp_) != size) ADD_FAILURE() << "write failed";
    return *this;
}

RecordFile& RecordFile::Zeros(size_t size) {
    Bytes zeros(size, 0);
    return Raw(zeros.data(), size);
}

void RecordFile::WriteLayout(const FieldDescriptor* table, uint16_t count, const void* record) {
    if (fp_ && !WriteRecord(table, count, record, fp_)) ADD_FAILURE() << "WriteRecord failed";
}

Bytes EncodeLayout(const FieldDescriptor* table, uint16_t count, const void* record) {
    char* data = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&data, &size);
    if (!mem) {
        ADD_FAILURE() << "open_memstream failed";
        return {};
    }
    if (!WriteRecord(table, count, record, mem)) ADD_FAILURE() << "WriteRecord failed";
    // open_memstream sets data and size only on a flush or close, so this must come before the
    // copy. The buffer is then ours to free.
    fclose(mem);
    Bytes out(data, data + size);
    free(data);
    return out;
}

std::string Padded(const std::string& text, size_t width) {
    // Longer text is cut: at width 3, "ABCDE" gives "ABC" and "A" gives "A" with two spaces.
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

std::string Utf8Of(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        // Three bytes are enough for any code page 437 character in UTF-8; the call returns the
        // number used.
        char enc[3];
        out.append(enc, Cp437CharToUtf8(static_cast<unsigned char>(c), enc));
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

DirectoryListing ListDirectory(const std::string& dir) {
    DirectoryListing out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        Bytes b;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            FILE* f = fopen(path.c_str(), "rb");
            for (int c; f && (c = fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
            if (f) fclose(f);
        } else {
            b = {'<', 'o', 't', 'h', 'e', 'r', '>'};
        }
        out[name] = b;
    }
    closedir(d);
    return out;
}

HeldLock::HeldLock(const std::string& dir)
    : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << dir;
}

void HeldLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool LockIsFree(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
}
