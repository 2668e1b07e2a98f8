#include "kit/core/doscvt.h"

#include <bit>
#include <cstring>

#include "kit/core/message.h"

namespace hostkit {

// A record is moved with one fread or fwrite through a buffer. Per layout
// table a plan of copies is worked out once and kept in a small cache keyed by
// the table's address; the cache also keeps a copy of the table, so a table
// that changed (or a new one at a reused address, such as on the stack) is
// never decoded by a stale plan.

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Records up to this size go through the buffer; every layout of the host's
// files is far smaller. Larger ones are moved field by field.
constexpr uint32_t kMaxBufferedRecord = 4096;

enum CopyKind : uint16_t {
    COPY_BYTES = 0,  // length bytes unchanged (numbers too on little-endian)
    COPY_INT16 = 1,  // length 16-bit values, swapped to host order
    COPY_INT32 = 2,  // length 32-bit values, swapped to host order
    COPY_WIDEN = 3,  // length 16-bit values into 32-bit members
};

struct CopyStep {
    uint32_t Member;  // offset in the in-memory record
    uint16_t File;    // offset in the file record
    uint16_t Length;  // bytes for COPY_BYTES, else values
    uint16_t Kind;
};

constexpr uint16_t kMaxPlanFields = 80;  // the largest host layout has 78
constexpr int kPlanSlots = 16;

struct RecordPlan {
    const FieldDescriptor* Table;  // null: slot unused
    uint16_t Count;
    uint16_t Steps;
    uint32_t Size;  // file bytes
    FieldDescriptor Copy[kMaxPlanFields];
    CopyStep Step[kMaxPlanFields];
};

// Module-static, zero-initialised; the kit runs on one thread.
RecordPlan Plans[kPlanSlots];
int NextVictim = 0;
int LastHit = 0;

constexpr uint32_t StepUnit(uint16_t kind) {
    switch (kind) {
        case COPY_INT16: return 2;
        case COPY_INT32: return 4;
        case COPY_WIDEN: return 2;
        default: return 1;
    }
}

constexpr uint32_t MemberUnit(uint16_t kind) { return kind == COPY_WIDEN ? 4 : StepUnit(kind); }

// How one field moves between member and file: the copy kind and its units
// (bytes for COPY_BYTES, else values). 0 for an unknown kind.
bool CopyOf(const FieldDescriptor& f, uint16_t* kind, uint32_t* units) {
    switch (f.Kind) {
        case FIELD_BYTES:
            *kind = COPY_BYTES;
            *units = f.Length & 0xFFFFu;
            return true;
        case FIELD_INT16:
            *kind = kLittleEndian ? COPY_BYTES : COPY_INT16;
            *units = kLittleEndian ? 2 : 1;
            return true;
        case FIELD_INT32:
            *kind = kLittleEndian ? COPY_BYTES : COPY_INT32;
            *units = kLittleEndian ? 4 : 1;
            return true;
        case FIELD_INT16_AS_32:
            *kind = COPY_WIDEN;
            *units = 1;
            return true;
        default: return false;
    }
}

// 0 when the table cannot be planned (unknown kind, too large, too many fields).
bool BuildPlan(const FieldDescriptor* table, uint16_t count, RecordPlan* plan) {
    uint32_t file = 0;
    uint16_t steps = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        uint16_t kind;
        uint32_t units;
        if (!CopyOf(f, &kind, &units)) return false;
        uint32_t width = FieldFileWidth(f);
        if (file + width > kMaxBufferedRecord) return false;
        if (width == 0) continue;
        if (steps > 0) {
            CopyStep& last = plan->Step[steps - 1];
            // A field that continues the previous one in the file and in
            // memory joins its step.
            if (last.Kind == kind && last.File + last.Length * StepUnit(kind) == file &&
                last.Member + last.Length * MemberUnit(kind) == f.Position) {
                last.Length = static_cast<uint16_t>(last.Length + units);
                file += width;
                continue;
            }
        }
        plan->Step[steps++] =
            CopyStep{f.Position, static_cast<uint16_t>(file), static_cast<uint16_t>(units), kind};
        file += width;
    }
    memcpy(plan->Copy, table, count * sizeof(FieldDescriptor));
    plan->Table = table;
    plan->Count = count;
    plan->Steps = steps;
    plan->Size = file;
    return true;
}

bool PlanMatches(const RecordPlan& plan, const FieldDescriptor* table, uint16_t count) {
    return plan.Table == table && plan.Count == count &&
           memcmp(plan.Copy, table, count * sizeof(FieldDescriptor)) == 0;
}

// The plan of a table, or null when it has none.
const RecordPlan* PlanFor(const FieldDescriptor* table, uint16_t count) {
    if (count > kMaxPlanFields) return nullptr;
    if (PlanMatches(Plans[LastHit], table, count)) return &Plans[LastHit];
    int reuse = -1;
    for (int i = 0; i < kPlanSlots; ++i) {
        if (Plans[i].Table != table || Plans[i].Count != count) continue;
        if (PlanMatches(Plans[i], table, count)) {
            LastHit = i;
            return &Plans[i];
        }
        reuse = i;  // same address, other contents: plan again in place
    }
    if (reuse < 0) {
        reuse = NextVictim;
        NextVictim = (NextVictim + 1) % kPlanSlots;
    }
    RecordPlan& slot = Plans[reuse];
    slot.Table = nullptr;
    if (!BuildPlan(table, count, &slot)) return nullptr;
    LastHit = reuse;
    return &slot;
}

// The kit runs on one thread, so the stream's lock is not needed.
size_t ReadBlock(unsigned char* buffer, size_t size, FILE* stream) {
#ifdef __GLIBC__
    return fread_unlocked(buffer, 1, size, stream);
#else
    return fread(buffer, 1, size, stream);
#endif
}

uint16_t Load16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

uint32_t Load32(const unsigned char* b) {
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

void Store16(unsigned char* b, uint16_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}

void Store32(unsigned char* b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(v >> (8 * k));
}

void Decode(const RecordPlan& plan, const unsigned char* buffer, unsigned char* base) {
    for (uint16_t s = 0; s < plan.Steps; ++s) {
        const CopyStep& c = plan.Step[s];
        const unsigned char* from = buffer + c.File;
        unsigned char* to = base + c.Member;
        switch (c.Kind) {
            case COPY_BYTES:
                // The usual lone fields as plain moves rather than calls.
                if (c.Length == 2)
                    memcpy(to, from, 2);
                else if (c.Length == 4)
                    memcpy(to, from, 4);
                else
                    memcpy(to, from, c.Length);
                break;
            case COPY_INT16:
                for (uint16_t k = 0; k < c.Length; ++k) {
                    uint16_t v = Load16(from + 2 * k);
                    memcpy(to + 2 * k, &v, sizeof v);
                }
                break;
            case COPY_INT32:
                for (uint16_t k = 0; k < c.Length; ++k) {
                    uint32_t v = Load32(from + 4 * k);
                    memcpy(to + 4 * k, &v, sizeof v);
                }
                break;
            default:
                for (uint16_t k = 0; k < c.Length; ++k) {
                    uint32_t v = Load16(from + 2 * k);
                    memcpy(to + 4 * k, &v, sizeof v);
                }
                break;
        }
    }
}

// The one encoding of members into file bytes: `length` units of `kind`.
// A record's plan runs it per step, EncodeField per field.
void EncodeStep(uint16_t kind, uint32_t length, const unsigned char* from, unsigned char* to) {
    switch (kind) {
        case COPY_BYTES: memcpy(to, from, length); break;
        case COPY_INT16:
            for (uint32_t k = 0; k < length; ++k) {
                uint16_t v;
                memcpy(&v, from + 2 * k, sizeof v);
                Store16(to + 2 * k, v);
            }
            break;
        case COPY_INT32:
            for (uint32_t k = 0; k < length; ++k) {
                uint32_t v;
                memcpy(&v, from + 4 * k, sizeof v);
                Store32(to + 4 * k, v);
            }
            break;
        default:
            for (uint32_t k = 0; k < length; ++k) {
                uint32_t v;
                memcpy(&v, from + 4 * k, sizeof v);
                Store16(to + 2 * k, static_cast<uint16_t>(v));
            }
            break;
    }
}

void Encode(const RecordPlan& plan, const unsigned char* base, unsigned char* buffer) {
    for (uint16_t s = 0; s < plan.Steps; ++s) {
        const CopyStep& c = plan.Step[s];
        EncodeStep(c.Kind, c.Length, base + c.Member, buffer + c.File);
    }
}

// Field by field from the first `got` bytes of the record: 1 when every field
// was there, else 0 with the fields that lie wholly inside them stored, and
// the bytes there are of a byte field cut off (as a read straight into the
// member would leave them). An unknown kind is a fault where this order
// reaches it.
int StoreFields(const FieldDescriptor* table, uint16_t count, const unsigned char* buffer,
                size_t got, unsigned char* base) {
    size_t at = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        if (f.Kind > FIELD_INT16_AS_32) KIT_ASSERT_FAIL();
        size_t width = FieldFileWidth(f);
        unsigned char* member = base + f.Position;
        if (at + width > got) {
            if (f.Kind == FIELD_BYTES && got > at) memcpy(member, buffer + at, got - at);
            return 0;
        }
        switch (f.Kind) {
            case FIELD_BYTES: memcpy(member, buffer + at, width); break;
            case FIELD_INT16: {
                uint16_t v = Load16(buffer + at);
                memcpy(member, &v, sizeof v);
                break;
            }
            case FIELD_INT32: {
                uint32_t v = Load32(buffer + at);
                memcpy(member, &v, sizeof v);
                break;
            }
            default: {
                uint32_t v = Load16(buffer + at);
                memcpy(member, &v, sizeof v);
                break;
            }
        }
        at += width;
    }
    return 1;
}

// A table without a plan: the bytes of the fields up to the first unknown
// kind are read at once, into a heap block when they do not fit the stack.
int ReadUnplanned(const FieldDescriptor* table, uint16_t count, unsigned char* base, FILE* stream) {
    size_t size = 0;
    for (uint16_t i = 0; i < count && table[i].Kind <= FIELD_INT16_AS_32; ++i)
        size += FieldFileWidth(table[i]);
    unsigned char local[kMaxBufferedRecord];
    unsigned char* buffer =
        size <= sizeof local ? local : static_cast<unsigned char*>(AllocZeroed(size, 1));
    size_t got = fread(buffer, 1, size, stream);
    int ok = StoreFields(table, count, buffer, got, base);
    if (buffer != local) KitFree(buffer);
    return ok;
}

// Writing a table without a plan: an unknown kind is met where the field
// order reaches it, after the fields before it were written.
int WriteFieldByField(const FieldDescriptor* table, uint16_t count, const unsigned char* base,
                      FILE* stream) {
    unsigned char b[4];
    for (uint16_t i = 0; i < count; ++i) {
        const FieldDescriptor& f = table[i];
        if (f.Kind == FIELD_BYTES) {
            // Straight from the member: a byte field may be longer than `b`.
            size_t len = f.Length & 0xFFFFu;
            if (fwrite(base + f.Position, 1, len, stream) != len) return 0;
            continue;
        }
        const size_t n = EncodeField(f, base, b);
        if (fwrite(b, 1, n, stream) != n) return 0;
    }
    return 1;
}

}  // namespace

int ReadRecord(const FieldDescriptor* table, uint16_t count, void* record, FILE* stream) {
    if (count && (!table || !record || !stream)) KIT_ASSERT_FAIL();
    if (count == 0) return 1;
    auto* base = static_cast<unsigned char*>(record);
    const RecordPlan* plan = PlanFor(table, count);
    if (!plan) return ReadUnplanned(table, count, base, stream);
    unsigned char buffer[kMaxBufferedRecord];
    size_t got = ReadBlock(buffer, plan->Size, stream);
    if (got == plan->Size) {
        Decode(*plan, buffer, base);
        return 1;
    }
    StoreFields(table, count, buffer, got, base);
    return 0;
}

uint16_t ReadRecords(const FieldDescriptor* table, uint16_t count, void* records, size_t recordSize,
                     uint16_t n, FILE* stream) {
    if (n == 0) return 0;
    if (count && (!table || !records || !stream)) KIT_ASSERT_FAIL();
    auto* base = static_cast<unsigned char*>(records);
    const RecordPlan* plan = count ? PlanFor(table, count) : nullptr;
    // Several records per read; the plan is looked up once for all of them.
    constexpr size_t kChunk = 16384;
    if (!plan || plan->Size == 0 || plan->Size > kChunk) {
        uint16_t done = 0;
        while (done < n && ReadRecord(table, count, base + done * recordSize, stream)) ++done;
        return done;
    }
    unsigned char buffer[kChunk];
    const size_t perChunk = kChunk / plan->Size;  // at least 1
    uint16_t done = 0;
    while (done < n) {
        size_t left = static_cast<size_t>(n - done);
        size_t want = left < perChunk ? left : perChunk;
        size_t got = ReadBlock(buffer, want * plan->Size, stream);
        size_t whole = got / plan->Size;
        for (size_t k = 0; k < whole; ++k)
            Decode(*plan, buffer + k * plan->Size, base + (done + k) * recordSize);
        done = static_cast<uint16_t>(done + whole);
        if (whole < want) {
            StoreFields(table, count, buffer + whole * plan->Size, got % plan->Size,
                        base + done * recordSize);
            break;
        }
    }
    return done;
}

uint32_t EncodeField(const FieldDescriptor& field, const void* record, unsigned char* out) {
    uint16_t kind;
    uint32_t units;
    if (!CopyOf(field, &kind, &units)) KIT_ASSERT_FAIL();
    EncodeStep(kind, units, static_cast<const unsigned char*>(record) + field.Position, out);
    return FieldFileWidth(field);
}

int WriteRecord(const FieldDescriptor* table, uint16_t count, const void* record, FILE* stream) {
    if (count && (!table || !record || !stream)) KIT_ASSERT_FAIL();
    if (count == 0) return 1;
    const auto* base = static_cast<const unsigned char*>(record);
    const RecordPlan* plan = PlanFor(table, count);
    if (!plan) return WriteFieldByField(table, count, base, stream);
    unsigned char buffer[kMaxBufferedRecord];
    Encode(*plan, base, buffer);
    return fwrite(buffer, 1, plan->Size, stream) == plan->Size;
}

void ConvertArray16(uint16_t* values, size_t count) {
    if constexpr (kLittleEndian) {
        (void)values;
        (void)count;
    } else {
        for (size_t i = 0; i < count; ++i)
            values[i] = static_cast<uint16_t>((values[i] >> 8) | (values[i] << 8));
    }
}

void ConvertArray32(uint32_t* values, size_t count) {
    if constexpr (kLittleEndian) {
        (void)values;
        (void)count;
    } else {
        for (size_t i = 0; i < count; ++i) {
            uint32_t v = values[i];
            values[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        }
    }
}

}  // namespace hostkit
