#include "kit/core/doscvt.h"

#include <bit>
#include <cstring>

#include "kit/core/message.h"

namespace {

// Reads exactly n bytes; 0 when the stream ends first.
int ReadBytes(unsigned char* dst, size_t n, FILE* stream) {
    return fread(dst, 1, n, stream) == n;
}

}  // namespace

int ReadRecord(const FieldDescriptor* table, uint16_t count, void* record, FILE* stream) {
    if (count && (!table || !record || !stream)) KIT_ASSERT_FAIL();
    auto* base = static_cast<unsigned char*>(record);
    for (uint16_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        unsigned char* member = base + f.Position;
        unsigned char b[4];
        switch (f.Kind) {
            case FIELD_BYTES:
                if (!ReadBytes(member, f.Length & 0xFFFFu, stream)) return 0;
                break;
            case FIELD_INT16: {
                if (!ReadBytes(b, 2, stream)) return 0;
                uint16_t v = static_cast<uint16_t>(b[0] | (b[1] << 8));
                memcpy(member, &v, sizeof v);
                break;
            }
            case FIELD_INT32: {
                if (!ReadBytes(b, 4, stream)) return 0;
                uint32_t v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                             (uint32_t{b[3]} << 24);
                memcpy(member, &v, sizeof v);
                break;
            }
            case FIELD_INT16_AS_32: {
                if (!ReadBytes(b, 2, stream)) return 0;
                uint32_t v = uint32_t{b[0]} | (uint32_t{b[1]} << 8);
                memcpy(member, &v, sizeof v);
                break;
            }
            default:
                KIT_ASSERT_FAIL();
        }
    }
    return 1;
}

int WriteRecord(const FieldDescriptor* table, uint16_t count, const void* record, FILE* stream) {
    if (count && (!table || !record || !stream)) KIT_ASSERT_FAIL();
    const auto* base = static_cast<const unsigned char*>(record);
    for (uint16_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        const unsigned char* member = base + f.Position;
        unsigned char b[4];
        size_t n = 0;
        switch (f.Kind) {
            case FIELD_BYTES: {
                size_t len = f.Length & 0xFFFFu;
                if (fwrite(member, 1, len, stream) != len) return 0;
                continue;
            }
            case FIELD_INT16: {
                uint16_t v;
                memcpy(&v, member, sizeof v);
                b[0] = static_cast<unsigned char>(v);
                b[1] = static_cast<unsigned char>(v >> 8);
                n = 2;
                break;
            }
            case FIELD_INT32:
            case FIELD_INT16_AS_32: {
                uint32_t v;
                memcpy(&v, member, sizeof v);
                for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
                n = f.Kind == FIELD_INT32 ? 4 : 2;
                break;
            }
            default:
                KIT_ASSERT_FAIL();
        }
        if (fwrite(b, 1, n, stream) != n) return 0;
    }
    return 1;
}

void ConvertArray16(uint16_t* values, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        (void)values;
        (void)count;
    } else {
        for (size_t i = 0; i < count; ++i) values[i] = static_cast<uint16_t>((values[i] >> 8) | (values[i] << 8));
    }
}

void ConvertArray32(uint32_t* values, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        (void)values;
        (void)count;
    } else {
        for (size_t i = 0; i < count; ++i) {
            uint32_t v = values[i];
            values[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        }
    }
}
