#include "Message.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include <DataIO.h>
#include <String.h>

// Values are kept in their flattened (little-endian) form, so flattening is
// a copy and the fixed-size accessors are a memcpy.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kit assumes a little-endian host");

namespace
{

const uint32 kMagic = 0x474D5651; // "QVMG"
const uint32 kVersion = 1;
const size_t kHeaderSize = 20;
const size_t kFieldMinSize = 12 + 4; // type, name length, count, one value size

void Put32(std::vector<uint8>& out, uint32 v)
{
    uint8 b[4] = {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

uint32 Get32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The size every value of a type must have, or 0 when it varies.
size_t FixedSize(type_code type)
{
    switch (type) {
    case B_BOOL_TYPE:
    case B_CHAR_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
        return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINTER_TYPE:
    case B_POINT_TYPE:
        return 8;
    case B_RECT_TYPE:
        return 16;
    default:
        return 0;
    }
}

std::vector<uint8> Bytes(const void* data, size_t size)
{
    const uint8* p = static_cast<const uint8*>(data);
    return std::vector<uint8>(p, p + size);
}

std::vector<uint8> StringBytes(const char* text)
{
    return Bytes(text, strlen(text) + 1);
}

std::vector<uint8> PointBytes(BPoint p)
{
    float v[2] = {p.x, p.y};
    return Bytes(v, sizeof(v));
}

std::vector<uint8> RectBytes(BRect r)
{
    float v[4] = {r.left, r.top, r.right, r.bottom};
    return Bytes(v, sizeof(v));
}

std::vector<uint8> PointerBytes(const void* pointer)
{
    uint64 v = (uint64)(uintptr_t)pointer;
    return Bytes(&v, sizeof(v));
}

// Checks a nested message value; B_OK when it is one within depthLeft.
status_t ParseFlat(const uint8* data, size_t size, int depthLeft, BMessage* out);

} // namespace

// The parser is a friend in spirit: it fills a message through this.
struct BMessageParser {
    static status_t Parse(const uint8* data, size_t size, int depthLeft, BMessage* out);
};

namespace
{
status_t ParseFlat(const uint8* data, size_t size, int depthLeft, BMessage* out)
{
    return BMessageParser::Parse(data, size, depthLeft, out);
}
// A nested message's value: a whole flattened message that fills the value
// exactly and leaves room for the outer one, as Unflatten will demand.
bool ValidNested(const std::vector<uint8>& value)
{
    return ParseFlat(value.data(), value.size(), B_MESSAGE_MAX_DEPTH - 1, nullptr) == B_OK &&
           Get32(value.data() + 12) == value.size();
}

} // namespace

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what) : what(what) {}

BMessage::BMessage(const BMessage& other)
    : what(other.what), fFields(other.fFields), fDropped(other.fDropped),
      fDropPoint(other.fDropPoint), fDropOffset(other.fDropOffset)
{
}

BMessage::BMessage(BMessage&& other) noexcept
    : what(other.what), fFields(std::move(other.fFields)), fDropped(other.fDropped),
      fDropPoint(other.fDropPoint), fDropOffset(other.fDropOffset)
{
    other.fFields.clear();
}

BMessage::~BMessage() = default;

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this != &other) {
        what = other.what;
        fFields = other.fFields;
        fDropped = other.fDropped;
        fDropPoint = other.fDropPoint;
        fDropOffset = other.fDropOffset;
    }
    return *this;
}

BMessage& BMessage::operator=(BMessage&& other) noexcept
{
    if (this != &other) {
        what = other.what;
        fFields = std::move(other.fFields);
        other.fFields.clear();
        fDropped = other.fDropped;
        fDropPoint = other.fDropPoint;
        fDropOffset = other.fDropOffset;
    }
    return *this;
}

BMessage::Field* BMessage::_Find(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (Field& f : fFields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const BMessage::Field* BMessage::_Find(const char* name) const
{
    return const_cast<BMessage*>(this)->_Find(name);
}

int32 BMessage::CountNames(type_code type) const
{
    if (type == B_ANY_TYPE)
        return (int32)fFields.size();
    int32 n = 0;
    for (const Field& f : fFields)
        if (f.type == type)
            n++;
    return n;
}

void BMessage::MakeEmpty()
{
    fFields.clear();
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* f = _Find(name);
    if (f == nullptr) {
        if (typeFound)
            *typeFound = B_ANY_TYPE;
        if (countFound)
            *countFound = 0;
        return B_NAME_NOT_FOUND;
    }
    if (typeFound)
        *typeFound = f->type;
    if (countFound)
        *countFound = (int32)f->values.size();
    return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    status_t err = GetInfo(name, typeFound, (int32*)nullptr);
    if (err == B_OK && fixedSize)
        *fixedSize = FixedSize(*typeFound) != 0;
    return err;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const Field& f : fFields) {
        if (type != B_ANY_TYPE && f.type != type)
            continue;
        if (seen++ == index) {
            if (nameFound)
                *nameFound = f.name.c_str();
            if (typeFound)
                *typeFound = f.type;
            if (countFound)
                *countFound = (int32)f.values.size();
            return B_OK;
        }
    }
    // The platform's answers: no field of that type at all, or past the end.
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const
{
    const char* name = nullptr;
    status_t err = GetInfo(type, index, &name, typeFound, countFound);
    if (err == B_OK && nameFound)
        *nameFound = const_cast<char*>(name);
    return err;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (it->name == name) {
            fFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (it->name != name)
            continue;
        if (index < 0 || index >= (int32)it->values.size())
            return B_BAD_INDEX;
        it->values.erase(it->values.begin() + index);
        if (it->values.empty())
            fFields.erase(it);
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
    if (offset)
        *offset = fDropOffset;
    return fDropPoint;
}

void BMessage::SetDropPoint(BPoint where, BPoint offset)
{
    fDropped = true;
    fDropPoint = where;
    fDropOffset = offset;
}

// --- adding

status_t BMessage::_Add(const char* name, type_code type, std::vector<uint8>&& value)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    if (value.size() > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    Field* f = _Find(name);
    if (f != nullptr) {
        if (f->type != type)
            return B_BAD_TYPE;
        f->values.push_back(std::move(value));
        return B_OK;
    }
    Field nf;
    nf.name = name;
    nf.type = type;
    nf.values.push_back(std::move(value));
    fFields.push_back(std::move(nf));
    return B_OK;
}

template <typename T> status_t BMessage::_AddFixed(const char* name, type_code type, const T& value)
{
    return _Add(name, type, Bytes(&value, sizeof(T)));
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool, int32)
{
    if (data == nullptr || numBytes < 0 || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    size_t fixed = FixedSize(type);
    if (fixed != 0 && (size_t)numBytes != fixed)
        return B_BAD_VALUE;
    std::vector<uint8> value = Bytes(data, numBytes);
    if (type == B_STRING_TYPE && (value.empty() || value.back() != 0))
        value.push_back(0); // Find hands out C strings
    if (type == B_MESSAGE_TYPE && !ValidNested(value))
        return B_BAD_VALUE;
    return _Add(name, type, std::move(value));
}

status_t BMessage::AddInt8(const char* n, int8 v)
{
    return _AddFixed(n, B_INT8_TYPE, v);
}
status_t BMessage::AddUInt8(const char* n, uint8 v)
{
    return _AddFixed(n, B_UINT8_TYPE, v);
}
status_t BMessage::AddInt16(const char* n, int16 v)
{
    return _AddFixed(n, B_INT16_TYPE, v);
}
status_t BMessage::AddUInt16(const char* n, uint16 v)
{
    return _AddFixed(n, B_UINT16_TYPE, v);
}
status_t BMessage::AddInt32(const char* n, int32 v)
{
    return _AddFixed(n, B_INT32_TYPE, v);
}
status_t BMessage::AddUInt32(const char* n, uint32 v)
{
    return _AddFixed(n, B_UINT32_TYPE, v);
}
status_t BMessage::AddInt64(const char* n, int64 v)
{
    return _AddFixed(n, B_INT64_TYPE, v);
}
status_t BMessage::AddUInt64(const char* n, uint64 v)
{
    return _AddFixed(n, B_UINT64_TYPE, v);
}
status_t BMessage::AddFloat(const char* n, float v)
{
    return _AddFixed(n, B_FLOAT_TYPE, v);
}
status_t BMessage::AddDouble(const char* n, double v)
{
    return _AddFixed(n, B_DOUBLE_TYPE, v);
}

status_t BMessage::AddBool(const char* name, bool value)
{
    uint8 b = value ? 1 : 0;
    return _AddFixed(name, B_BOOL_TYPE, b);
}

status_t BMessage::AddString(const char* name, const char* value)
{
    if (value == nullptr)
        return B_BAD_VALUE;
    return _Add(name, B_STRING_TYPE, StringBytes(value));
}

status_t BMessage::AddString(const char* name, const BString& value)
{
    return AddString(name, value.String());
}

status_t BMessage::AddPoint(const char* name, BPoint value)
{
    return _Add(name, B_POINT_TYPE, PointBytes(value));
}

status_t BMessage::AddRect(const char* name, BRect value)
{
    return _Add(name, B_RECT_TYPE, RectBytes(value));
}

namespace
{
// A nested message's bytes, or an error when nesting it would make the
// outer message deeper than Unflatten accepts.
status_t NestedBytes(const BMessage* message, std::vector<uint8>* out)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    ssize_t size = message->FlattenedSize();
    if (size < 0 || (size_t)size > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    out->resize(size);
    status_t err = message->Flatten(reinterpret_cast<char*>(out->data()), size);
    if (err != B_OK)
        return err;
    if (!ValidNested(*out))
        return B_BAD_VALUE;
    return B_OK;
}
} // namespace

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    std::vector<uint8> bytes;
    status_t err = NestedBytes(message, &bytes);
    if (err != B_OK)
        return err;
    return _Add(name, B_MESSAGE_TYPE, std::move(bytes));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    return _Add(name, B_REF_TYPE, Bytes(ref->path.data(), ref->path.size()));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    return _Add(name, B_POINTER_TYPE, PointerBytes(pointer));
}

// --- finding

status_t BMessage::_FindValue(const char* name, type_code type, int32 index,
                              const std::vector<uint8>** value) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* f = _Find(name);
    if (f == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && f->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= (int32)f->values.size())
        return B_BAD_INDEX;
    *value = &f->values[index];
    return B_OK;
}

template <typename T>
status_t BMessage::_FindFixed(const char* name, type_code type, int32 index, T* value) const
{
    const std::vector<uint8>* v;
    status_t err = _FindValue(name, type, index, &v);
    if (err != B_OK)
        return err;
    if (value == nullptr)
        return B_BAD_VALUE;
    memcpy(value, v->data(), sizeof(T));
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    const std::vector<uint8>* v;
    status_t err = _FindValue(name, type, index, &v);
    if (err != B_OK)
        return err;
    if (data)
        *data = v->data();
    if (numBytes)
        *numBytes = (ssize_t)v->size();
    return B_OK;
}

#define KIT_FIND_FIXED(Name, T, Type)                                                              \
    status_t BMessage::Find##Name(const char* name, T* value) const                                \
    {                                                                                              \
        return _FindFixed(name, Type, 0, value);                                                   \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, T* value) const                   \
    {                                                                                              \
        return _FindFixed(name, Type, index, value);                                               \
    }

KIT_FIND_FIXED(Int8, int8, B_INT8_TYPE)
KIT_FIND_FIXED(UInt8, uint8, B_UINT8_TYPE)
KIT_FIND_FIXED(Int16, int16, B_INT16_TYPE)
KIT_FIND_FIXED(UInt16, uint16, B_UINT16_TYPE)
KIT_FIND_FIXED(Int32, int32, B_INT32_TYPE)
KIT_FIND_FIXED(UInt32, uint32, B_UINT32_TYPE)
KIT_FIND_FIXED(Int64, int64, B_INT64_TYPE)
KIT_FIND_FIXED(UInt64, uint64, B_UINT64_TYPE)
KIT_FIND_FIXED(Float, float, B_FLOAT_TYPE)
KIT_FIND_FIXED(Double, double, B_DOUBLE_TYPE)
#undef KIT_FIND_FIXED

status_t BMessage::FindBool(const char* name, bool* value) const
{
    return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    uint8 b;
    status_t err = _FindFixed(name, B_BOOL_TYPE, index, &b);
    if (err == B_OK && value)
        *value = b != 0;
    return err;
}

status_t BMessage::FindString(const char* name, const char** value) const
{
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, const char** value) const
{
    const std::vector<uint8>* v;
    status_t err = _FindValue(name, B_STRING_TYPE, index, &v);
    if (err != B_OK)
        return err;
    if (value == nullptr)
        return B_BAD_VALUE;
    *value = reinterpret_cast<const char*>(v->data());
    return B_OK;
}

status_t BMessage::FindString(const char* name, BString* value) const
{
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, BString* value) const
{
    const char* text;
    status_t err = FindString(name, index, &text);
    if (err != B_OK)
        return err;
    if (value == nullptr)
        return B_BAD_VALUE;
    value->SetTo(text);
    return B_OK;
}

status_t BMessage::FindPoint(const char* name, BPoint* value) const
{
    return FindPoint(name, 0, value);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* value) const
{
    float v[2];
    status_t err = _FindFixed(name, B_POINT_TYPE, index, &v);
    if (err == B_OK && value)
        *value = BPoint(v[0], v[1]);
    return err;
}

status_t BMessage::FindRect(const char* name, BRect* value) const
{
    return FindRect(name, 0, value);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* value) const
{
    float v[4];
    status_t err = _FindFixed(name, B_RECT_TYPE, index, &v);
    if (err == B_OK && value)
        *value = BRect(v[0], v[1], v[2], v[3]);
    return err;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
    return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    const std::vector<uint8>* v;
    status_t err = _FindValue(name, B_MESSAGE_TYPE, index, &v);
    if (err != B_OK)
        return err;
    if (message == nullptr)
        return B_BAD_VALUE;
    return message->Unflatten(reinterpret_cast<const char*>(v->data()), (ssize_t)v->size());
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    const std::vector<uint8>* v;
    status_t err = _FindValue(name, B_REF_TYPE, index, &v);
    if (err != B_OK)
        return err;
    if (ref == nullptr)
        return B_BAD_VALUE;
    ref->path.assign(reinterpret_cast<const char*>(v->data()), v->size());
    return B_OK;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    uint64 v;
    status_t err = _FindFixed(name, B_POINTER_TYPE, index, &v);
    if (err == B_OK && pointer)
        *pointer = (void*)(uintptr_t)v;
    return err;
}

// --- replacing

status_t BMessage::_Replace(const char* name, type_code type, int32 index,
                            std::vector<uint8>&& value)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* f = _Find(name);
    if (f == nullptr)
        return B_NAME_NOT_FOUND;
    if (f->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= (int32)f->values.size())
        return B_BAD_INDEX;
    f->values[index] = std::move(value);
    return B_OK;
}

template <typename T>
status_t BMessage::_ReplaceFixed(const char* name, type_code type, int32 index, const T& value)
{
    return _Replace(name, type, index, Bytes(&value, sizeof(T)));
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
    if (data == nullptr || numBytes < 0 || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    size_t fixed = FixedSize(type);
    if (fixed != 0 && (size_t)numBytes != fixed)
        return B_BAD_VALUE;
    std::vector<uint8> value = Bytes(data, numBytes);
    if (type == B_STRING_TYPE && (value.empty() || value.back() != 0))
        value.push_back(0);
    if (type == B_MESSAGE_TYPE && !ValidNested(value))
        return B_BAD_VALUE;
    return _Replace(name, type, index, std::move(value));
}

#define KIT_REPLACE_FIXED(Name, T, Type)                                                           \
    status_t BMessage::Replace##Name(const char* name, T value)                                    \
    {                                                                                              \
        return _ReplaceFixed(name, Type, 0, value);                                                \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, int32 index, T value)                       \
    {                                                                                              \
        return _ReplaceFixed(name, Type, index, value);                                            \
    }

KIT_REPLACE_FIXED(Int8, int8, B_INT8_TYPE)
KIT_REPLACE_FIXED(UInt8, uint8, B_UINT8_TYPE)
KIT_REPLACE_FIXED(Int16, int16, B_INT16_TYPE)
KIT_REPLACE_FIXED(UInt16, uint16, B_UINT16_TYPE)
KIT_REPLACE_FIXED(Int32, int32, B_INT32_TYPE)
KIT_REPLACE_FIXED(UInt32, uint32, B_UINT32_TYPE)
KIT_REPLACE_FIXED(Int64, int64, B_INT64_TYPE)
KIT_REPLACE_FIXED(UInt64, uint64, B_UINT64_TYPE)
KIT_REPLACE_FIXED(Float, float, B_FLOAT_TYPE)
KIT_REPLACE_FIXED(Double, double, B_DOUBLE_TYPE)
#undef KIT_REPLACE_FIXED

status_t BMessage::ReplaceBool(const char* name, bool value)
{
    return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    uint8 b = value ? 1 : 0;
    return _ReplaceFixed(name, B_BOOL_TYPE, index, b);
}

status_t BMessage::ReplaceString(const char* name, const char* value)
{
    return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value)
{
    if (value == nullptr)
        return B_BAD_VALUE;
    return _Replace(name, B_STRING_TYPE, index, StringBytes(value));
}

status_t BMessage::ReplaceString(const char* name, const BString& value)
{
    return ReplaceString(name, 0, value.String());
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& value)
{
    return ReplaceString(name, index, value.String());
}

status_t BMessage::ReplacePoint(const char* name, BPoint value)
{
    return ReplacePoint(name, 0, value);
}

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint value)
{
    return _Replace(name, B_POINT_TYPE, index, PointBytes(value));
}

status_t BMessage::ReplaceRect(const char* name, BRect value)
{
    return ReplaceRect(name, 0, value);
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect value)
{
    return _Replace(name, B_RECT_TYPE, index, RectBytes(value));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
    return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    std::vector<uint8> bytes;
    status_t err = NestedBytes(message, &bytes);
    if (err != B_OK)
        return err;
    return _Replace(name, B_MESSAGE_TYPE, index, std::move(bytes));
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
    return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    return _Replace(name, B_REF_TYPE, index, Bytes(ref->path.data(), ref->path.size()));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    return _Replace(name, B_POINTER_TYPE, index, PointerBytes(pointer));
}

// --- testing

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const std::vector<uint8>* v;
    return _FindValue(name, type, index, &v) == B_OK;
}

#define KIT_HAS(Name, Type)                                                                        \
    bool BMessage::Has##Name(const char* name, int32 index) const                                  \
    {                                                                                              \
        return HasData(name, Type, index);                                                         \
    }

KIT_HAS(Int8, B_INT8_TYPE)
KIT_HAS(UInt8, B_UINT8_TYPE)
KIT_HAS(Int16, B_INT16_TYPE)
KIT_HAS(UInt16, B_UINT16_TYPE)
KIT_HAS(Int32, B_INT32_TYPE)
KIT_HAS(UInt32, B_UINT32_TYPE)
KIT_HAS(Int64, B_INT64_TYPE)
KIT_HAS(UInt64, B_UINT64_TYPE)
KIT_HAS(Float, B_FLOAT_TYPE)
KIT_HAS(Double, B_DOUBLE_TYPE)
KIT_HAS(Bool, B_BOOL_TYPE)
KIT_HAS(String, B_STRING_TYPE)
KIT_HAS(Point, B_POINT_TYPE)
KIT_HAS(Rect, B_RECT_TYPE)
KIT_HAS(Message, B_MESSAGE_TYPE)
KIT_HAS(Ref, B_REF_TYPE)
KIT_HAS(Pointer, B_POINTER_TYPE)
#undef KIT_HAS

// --- flattening

ssize_t BMessage::FlattenedSize() const
{
    size_t size = kHeaderSize;
    for (const Field& f : fFields) {
        size += 12 + f.name.size();
        for (const auto& v : f.values)
            size += 4 + v.size();
    }
    return (ssize_t)size;
}

void BMessage::_WriteTo(std::vector<uint8>& out) const
{
    out.reserve(out.size() + FlattenedSize());
    Put32(out, kMagic);
    Put32(out, kVersion);
    Put32(out, what);
    Put32(out, (uint32)FlattenedSize());
    Put32(out, (uint32)fFields.size());
    for (const Field& f : fFields) {
        Put32(out, f.type);
        Put32(out, (uint32)f.name.size());
        out.insert(out.end(), f.name.begin(), f.name.end());
        Put32(out, (uint32)f.values.size());
        for (const auto& v : f.values) {
            Put32(out, (uint32)v.size());
            out.insert(out.end(), v.begin(), v.end());
        }
    }
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    if (buffer == nullptr || size < needed)
        return B_BAD_VALUE;
    if ((size_t)needed > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    std::vector<uint8> out;
    _WriteTo(out);
    memcpy(buffer, out.data(), out.size());
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (stream == nullptr)
        return B_BAD_VALUE;
    if ((size_t)FlattenedSize() > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    std::vector<uint8> out;
    _WriteTo(out);
    size_t written = 0;
    status_t err = stream->WriteExactly(out.data(), out.size(), &written);
    if (size)
        *size = (ssize_t)written;
    return err;
}

status_t BMessageParser::Parse(const uint8* data, size_t size, int depthLeft, BMessage* out)
{
    if (size < 4 || Get32(data) != kMagic)
        return B_BAD_VALUE;
    if (size < kHeaderSize)
        return B_BAD_DATA; // a message cut short in its header
    if (Get32(data + 4) != kVersion)
        return B_BAD_VALUE;
    if (depthLeft <= 0)
        return B_BAD_DATA;
    uint32 total = Get32(data + 12);
    if (total < kHeaderSize || total > size || total > B_MESSAGE_MAX_FLAT_SIZE)
        return B_BAD_DATA;
    uint32 fieldCount = Get32(data + 16);
    const uint8* p = data + kHeaderSize;
    const uint8* end = data + total;
    if (fieldCount > (size_t)(end - p) / kFieldMinSize)
        return B_BAD_DATA;

    std::unordered_set<std::string_view> names;
    if (out) {
        out->what = Get32(data + 8);
        out->fFields.reserve(fieldCount);
    }
    for (uint32 i = 0; i < fieldCount; i++) {
        if (end - p < 8)
            return B_BAD_DATA;
        type_code type = Get32(p);
        uint32 nameLength = Get32(p + 4);
        p += 8;
        if (type == B_ANY_TYPE || nameLength > (size_t)(end - p))
            return B_BAD_DATA;
        std::string_view name(reinterpret_cast<const char*>(p), nameLength);
        if (name.find('\0') != std::string_view::npos || !names.insert(name).second)
            return B_BAD_DATA;
        p += nameLength;
        if (end - p < 4)
            return B_BAD_DATA;
        uint32 count = Get32(p);
        p += 4;
        if (count == 0 || count > (size_t)(end - p) / 4)
            return B_BAD_DATA;
        size_t fixed = FixedSize(type);
        BMessage::Field* field = nullptr;
        if (out) {
            out->fFields.emplace_back();
            field = &out->fFields.back();
            field->name.assign(name.data(), name.size());
            field->type = type;
            field->values.reserve(count);
        }
        for (uint32 j = 0; j < count; j++) {
            if (end - p < 4)
                return B_BAD_DATA;
            uint32 valueSize = Get32(p);
            p += 4;
            if (valueSize > (size_t)(end - p))
                return B_BAD_DATA;
            if (fixed != 0 && valueSize != fixed)
                return B_BAD_DATA;
            if (type == B_STRING_TYPE && (valueSize == 0 || p[valueSize - 1] != 0))
                return B_BAD_DATA;
            if (type == B_MESSAGE_TYPE) {
                status_t err = Parse(p, valueSize, depthLeft - 1, nullptr);
                if (err != B_OK)
                    return B_BAD_DATA;
                // A nested message fills its value exactly.
                if (Get32(p + 12) != valueSize)
                    return B_BAD_DATA;
            }
            if (field)
                field->values.emplace_back(p, p + valueSize);
            p += valueSize;
        }
    }
    if (p != end)
        return B_BAD_DATA;
    return B_OK;
}

status_t BMessage::_Parse(const uint8* data, size_t size, int depthLeft)
{
    return BMessageParser::Parse(data, size, depthLeft, this);
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
    fFields.clear();
    what = 0;
    fDropped = false;
    if (buffer == nullptr || size < 0)
        return B_BAD_VALUE;
    BMessage parsed;
    status_t err =
        parsed._Parse(reinterpret_cast<const uint8*>(buffer), (size_t)size, B_MESSAGE_MAX_DEPTH);
    if (err != B_OK)
        return err;
    what = parsed.what;
    fFields = std::move(parsed.fFields);
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer)
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    const uint8* p = reinterpret_cast<const uint8*>(buffer);
    if (Get32(p) != kMagic)
        return Unflatten(buffer, 4);
    return Unflatten(buffer, (ssize_t)Get32(p + 12));
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    fFields.clear();
    what = 0;
    fDropped = false;
    if (stream == nullptr)
        return B_BAD_VALUE;
    std::vector<uint8> buffer(kHeaderSize);
    size_t got = 0;
    status_t err = stream->ReadExactly(buffer.data(), kHeaderSize, &got);
    if (err != B_OK)
        return got > 0 || err == B_IO_ERROR ? B_BAD_DATA : err;
    if (Get32(buffer.data()) != kMagic || Get32(buffer.data() + 4) != kVersion)
        return B_BAD_VALUE;
    uint32 total = Get32(buffer.data() + 12);
    if (total < kHeaderSize || total > B_MESSAGE_MAX_FLAT_SIZE)
        return B_BAD_DATA;
    // Grow with what actually arrives, so a lying header cannot make us
    // take memory the stream never fills.
    const size_t kChunk = 64 * 1024;
    while (buffer.size() < total) {
        size_t old = buffer.size();
        size_t piece = std::min<size_t>(kChunk, total - old);
        buffer.resize(old + piece);
        err = stream->ReadExactly(buffer.data() + old, piece, &got);
        if (err != B_OK)
            return err == B_IO_ERROR ? B_BAD_DATA : err;
    }
    return Unflatten(reinterpret_cast<const char*>(buffer.data()), (ssize_t)buffer.size());
}

// --- printing

namespace
{
void PrintIndent(int depth)
{
    for (int i = 0; i < depth; i++)
        fputs("    ", stdout);
}

void PrintCode(uint32 code)
{
    char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    bool printable = true;
    for (char ch : c)
        if (ch < 0x20 || ch > 0x7e)
            printable = false;
    if (printable)
        printf("'%.4s'", c);
    else
        printf("0x%08" PRIx32, code);
}
} // namespace

struct BMessagePrinter {
    static void Print(const BMessage& m, int depth);
};

void BMessage::PrintToStream() const
{
    BMessagePrinter::Print(*this, 0);
}

void BMessagePrinter::Print(const BMessage& m, int depth)
{
    fputs("BMessage(", stdout);
    PrintCode(m.what);
    fputs(") {\n", stdout);
    int32 count = m.CountNames(B_ANY_TYPE);
    for (int32 i = 0; i < count; i++) {
        const char* name = "";
        type_code type = 0;
        int32 values = 0;
        m.GetInfo(B_ANY_TYPE, i, &name, &type, &values);
        for (int32 j = 0; j < values; j++) {
            const void* data = nullptr;
            ssize_t size = 0;
            if (m.FindData(name, type, j, &data, &size) != B_OK)
                continue;
            PrintIndent(depth + 1);
            printf("%s[%" PRId32 "] = ", name, j);
            const uint8* d = static_cast<const uint8*>(data);
            switch (type) {
            case B_INT8_TYPE:
                printf("int8(%d)\n", (int)*(const int8*)d);
                break;
            case B_UINT8_TYPE:
                printf("uint8(%u)\n", (unsigned)*d);
                break;
            case B_BOOL_TYPE:
                printf("bool(%s)\n", *d ? "true" : "false");
                break;
            case B_INT16_TYPE: {
                int16 v;
                memcpy(&v, d, 2);
                printf("int16(%d)\n", v);
                break;
            }
            case B_UINT16_TYPE: {
                uint16 v;
                memcpy(&v, d, 2);
                printf("uint16(%u)\n", v);
                break;
            }
            case B_INT32_TYPE: {
                int32 v;
                memcpy(&v, d, 4);
                printf("int32(%" PRId32 ")\n", v);
                break;
            }
            case B_UINT32_TYPE: {
                uint32 v;
                memcpy(&v, d, 4);
                printf("uint32(%" PRIu32 ")\n", v);
                break;
            }
            case B_INT64_TYPE: {
                int64 v;
                memcpy(&v, d, 8);
                printf("int64(%" PRId64 ")\n", v);
                break;
            }
            case B_UINT64_TYPE: {
                uint64 v;
                memcpy(&v, d, 8);
                printf("uint64(%" PRIu64 ")\n", v);
                break;
            }
            case B_FLOAT_TYPE: {
                float v;
                memcpy(&v, d, 4);
                printf("float(%g)\n", v);
                break;
            }
            case B_DOUBLE_TYPE: {
                double v;
                memcpy(&v, d, 8);
                printf("double(%g)\n", v);
                break;
            }
            case B_POINTER_TYPE: {
                uint64 v;
                memcpy(&v, d, 8);
                printf("pointer(0x%" PRIx64 ")\n", v);
                break;
            }
            case B_STRING_TYPE:
                printf("string(\"%s\")\n", (const char*)d);
                break;
            case B_REF_TYPE:
                printf("entry_ref(\"%.*s\")\n", (int)size, (const char*)d);
                break;
            case B_POINT_TYPE: {
                float v[2];
                memcpy(v, d, 8);
                printf("BPoint(x:%.1f, y:%.1f)\n", v[0], v[1]);
                break;
            }
            case B_RECT_TYPE: {
                float v[4];
                memcpy(v, d, 16);
                printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", v[0], v[1], v[2], v[3]);
                break;
            }
            case B_MESSAGE_TYPE: {
                BMessage nested;
                m.FindMessage(name, j, &nested);
                Print(nested, depth + 1);
                break;
            }
            default:
                PrintCode(type);
                printf(" %zd bytes\n", size);
            }
        }
    }
    PrintIndent(depth);
    fputs("}\n", stdout);
}
