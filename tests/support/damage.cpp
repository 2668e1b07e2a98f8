/*
 * Produces damaged file contents, and file system objects that are not regular files, for tests
 * that feed odd input to a reader. Damage draws each choice from the caller's Random, so the same
 * state and original give the same bytes again. PutOddFile uses no randomness and reports success
 * as a bool.
 */
#include "tests/support/damage.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

Bytes Damage(const Bytes& original, Random& rnd) {
    Bytes b = original;
    switch (rnd.Next(3)) {
        case 0:
            for (uint32_t i = 0, n = 1 + rnd.Next(40); i < n && !b.empty(); ++i)
                b[rnd.Next(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rnd.Next(256));
            break;
        // The + 1 lets the full length stay and keeps the bound above 0 for an empty file, since
        // Next takes a remainder by it.
        case 1: b.resize(rnd.Next(static_cast<uint32_t>(b.size()) + 1)); break;
        default: {
            b.resize(rnd.Next(2 * static_cast<uint32_t>(original.size()) + 600));
            const uint8_t alphabet[] = "0123456789 ,=#%\t\r\n\x1a-+xXyY.eE";
            // About three bytes in four come from the alphabet; the - 1 leaves out the literal's
            // closing zero.
            for (auto& c : b)
                c = static_cast<uint8_t>(rnd.Next(4) ? alphabet[rnd.Next(sizeof alphabet - 1)]
                                                     : rnd.Next(256));
        }
    }
    return b;
}

bool PutOddFile(const std::string& path, OddKind kind) {
    std::remove(path.c_str());
    switch (kind) {
        case ODD_FIFO: return mkfifo(path.c_str(), 0644) == 0;
        case ODD_SOCKET: {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (path.size() >= sizeof addr.sun_path) return false;
            memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) close(fd);  // the socket file stays
            return ok;
        }
        // A link is enough, as opening it reaches the device; creating a device node would need
        // privileges.
        case ODD_DEVICE: return symlink("/dev/null", path.c_str()) == 0;
        case ODD_DIRECTORY: return mkdir(path.c_str(), 0755) == 0;
    }
    return false;
}
