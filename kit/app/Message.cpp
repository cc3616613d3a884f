// BMessage's field store: adding, finding, replacing and removing values.
// The flattened form is in MessageFlat.cpp, the printer in MessagePrint.cpp.
#include "Message.h"

#include <cstring>
#include <new>

#include <DataIO.h>
#include <String.h>

#include "MessagePrivate.h"

using namespace kit::flat;

namespace
{

// Copies the bytes, so a stored value never points into the caller's memory. A size of 0 gives an
// empty vector.
std::vector<uint8> Bytes(const void* data, size_t size)
{
    const uint8* p = static_cast<const uint8*>(data);
    return std::vector<uint8>(p, p + size);
}

std::vector<uint8> StringBytes(const char* text)
{
    // The + 1 keeps the terminating NUL, which FindString relies on when it returns the stored
    // bytes as a C string: "abc" takes 4 bytes.
    return Bytes(text, strlen(text) + 1);
}

std::vector<uint8> PointBytes(BPoint p)
{
    // Going through a plain array fixes the stored layout as x then y, 8 bytes, whatever else
    // BPoint may hold. FindPoint reads the same order back.
    float v[2] = {p.x, p.y};
    return Bytes(v, sizeof(v));
}

std::vector<uint8> RectBytes(BRect r)
{
    // The order left, top, right, bottom must match the one FindRect passes to the BRect
    // constructor.
    float v[4] = {r.left, r.top, r.right, r.bottom};
    return Bytes(v, sizeof(v));
}

std::vector<uint8> PointerBytes(const void* pointer)
{
    // Widened to 64 bits so that the value takes 8 bytes whatever the pointer size of the process;
    // FindPointer narrows it again.
    uint64 v = (uint64)(uintptr_t)pointer;
    return Bytes(&v, sizeof(v));
}

// Checks a nested message value; B_OK when it is one within depthLeft.
status_t ParseFlat(const uint8* data, size_t size, int depthLeft, BMessage* out);

} // namespace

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
    // One level of the depth limit goes to the outer message, so the nested one gets 64 - 1 = 63.
    // The size test must come second: offset 12 holds the total size, after three uint32 of magic,
    // version and what, and may be read only once the parse has accepted the header. It rejects
    // bytes trailing the message, which the parse alone would let through.
    return ParseFlat(value.data(), value.size(), B_MESSAGE_MAX_DEPTH - 1, nullptr) == B_OK &&
           Get32(value.data() + 12) == value.size();
}

} // namespace

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what) : what(what) {}

// fTargetToken is left out on purpose: a copy starts with kLooperTarget and does not inherit where
// the original was being delivered.
BMessage::BMessage(const BMessage& other)
    : what(other.what), fFields(other.fFields), fDropped(other.fDropped),
      fDropPoint(other.fDropPoint), fDropOffset(other.fDropOffset)
{
}

BMessage::BMessage(BMessage&& other) noexcept
    : what(other.what), fFields(std::move(other.fFields)), fDropped(other.fDropped),
      fDropPoint(other.fDropPoint), fDropOffset(other.fDropOffset)
{
    // The source ends up with no fields but keeps its what and drop mark, so it can be filled
    // again.
    other.fFields.clear();
}

BMessage::~BMessage() = default;

BMessage& BMessage::operator=(const BMessage& other)
{
    // Assignment leaves this message's own fTargetToken as it was, since delivery belongs to the
    // object and not to its content.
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
        // A vector moved from by assignment is only promised to be valid, not empty; clearing
        // makes IsEmpty() true for the source.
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
    // A linear search in the order the names were first added. _Add looks here before it creates a
    // field, so a name occurs at most once and the first match is the only one. The pointer
    // returned goes stale as soon as a field is added or removed.
    for (Field& f : fFields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const BMessage::Field* BMessage::_Find(const char* name) const
{
    // The cast is harmless because the other overload changes nothing; the result becomes const
    // again on return.
    return const_cast<BMessage*>(this)->_Find(name);
}

int32 BMessage::CountNames(type_code type) const
{
    if (type == B_ANY_TYPE)
        return (int32)fFields.size();
    // Counts names, not values: one int32 field with five values adds 1.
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
    // A missing name still writes the outputs, B_ANY_TYPE and 0, so a caller that looks only at
    // the count sees none.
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
        // seen counts only the fields that pass the type filter. With a (int32), b (string) and c
        // (int32), asking for B_INT32_TYPE at index 1 passes a as 0, skips b and returns c.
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
    // The local must be a const char* so that the call below picks the const overload; with a
    // char* it would call itself without end. The caller's nameFound is written only on success.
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
    // Removes the name with all its values, after which it may be added again with another type.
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
        // Later values move down by one: after removing index 0 of three, the old index 1 is found
        // at 0. To remove several, go from the highest index down or keep removing the same one.
        it->values.erase(it->values.begin() + index);
        // A field never stays without values, as the flattened form demands a count of at least 1.
        // The iterator is dead after this erase, which is why the loop returns at once.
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
    // The mark is only ever set: MakeEmpty leaves it, and assigning from a message that was not
    // dropped clears it.
    fDropped = true;
    fDropPoint = where;
    fDropOffset = offset;
}

// --- adding

status_t BMessage::_Add(const char* name, type_code type, std::vector<uint8>&& value)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    // This limits the single value, to the size Unflatten accepts for a whole message: 256 * 1024
    // * 1024 = 268435456 bytes.
    if (value.size() > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    Field* f = _Find(name);
    if (f != nullptr) {
        // The first value added fixes the type of the name. A mismatch leaves the field unchanged.
        if (f->type != type)
            return B_BAD_TYPE;
        f->values.push_back(std::move(value));
        return B_OK;
    }
    // The field is completed with its first value before it joins fFields, so no field without
    // values becomes visible.
    Field nf;
    nf.name = name;
    nf.type = type;
    nf.values.push_back(std::move(value));
    fFields.push_back(std::move(nf));
    return B_OK;
}

template <typename T> status_t BMessage::_AddFixed(const char* name, type_code type, const T& value)
{
    // Stores the object's raw bytes in host order. T must therefore be a plain type of the very
    // size that the matching Find reads.
    return _Add(name, type, Bytes(&value, sizeof(T)));
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool, int32)
{
    // B_ANY_TYPE is a wildcard for searching and cannot be the type of a stored value. The two
    // unnamed parameters have no effect: each call adds one value.
    if (data == nullptr || numBytes < 0 || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    // 0 marks a type without a fixed size. For the others the length must match exactly, because
    // _FindFixed later copies sizeof(T) bytes without looking at the stored length.
    size_t fixed = FixedSize(type);
    if (fixed != 0 && (size_t)numBytes != fixed)
        return B_BAD_VALUE;
    std::vector<uint8> value = Bytes(data, numBytes);
    // The bytes of "abc" given with numBytes 3 are stored as 4; given with 4, NUL included, they
    // stay as they are. No bytes at all become a single NUL, the empty string.
    if (type == B_STRING_TYPE && (value.empty() || value.back() != 0))
        value.push_back(0); // Find hands out C strings
    // Checked on entry, so that bad bytes are reported to whoever adds them and do not surface
    // later in FindMessage or when the outer message is read back.
    if (type == B_MESSAGE_TYPE && !ValidNested(value))
        return B_BAD_VALUE;
    return _Add(name, type, std::move(value));
}

// From here to AddDouble each method ties one C++ type to one type code. The same pairs recur in
// the KIT_FIND_FIXED and KIT_REPLACE_FIXED lists, and the three must agree.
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
    // Stored as one byte holding 0 or 1, independent of the compiler's size for bool.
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
    // The text passes as a C string, so it ends at the first NUL even when the BString holds more.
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
    // Tested before the cast to an unsigned size in resize, where a negative error value would
    // turn into a huge one.
    if (size < 0 || (size_t)size > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    out->resize(size);
    status_t err = message->Flatten(reinterpret_cast<char*>(out->data()), size);
    if (err != B_OK)
        return err;
    // Flattening succeeds at a depth that reading would refuse, so the finished bytes are put
    // through the same check as raw data in AddData.
    if (!ValidNested(*out))
        return B_BAD_VALUE;
    return B_OK;
}
} // namespace

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    // The message is flattened before any field changes. The field thus holds a snapshot: later
    // edits to message do not show in it, and a message can even be added to itself.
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
    // The path is stored without a NUL; its length is the size of the value, and FindRef depends
    // on that.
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
    // The order of the tests decides which error wins: null name, missing name, wrong type, then
    // index. The helper lends a pointer into the field, valid until that field is changed or
    // removed or fFields reallocates.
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
    // Lookup errors come before the null output, so B_BAD_VALUE for a good name means that value
    // was null.
    if (value == nullptr)
        return B_BAD_VALUE;
    // memcpy because the bytes in the vector carry no alignment promise for T. T may also be an
    // array: FindPoint passes a float[2], which makes sizeof(T) 8.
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
    // Hands out the stored bytes themselves, not a copy. Either output may be null when the caller
    // wants only the other. For an empty value the size is 0 and the pointer must not be read.
    if (data)
        *data = v->data();
    if (numBytes)
        *numBytes = (ssize_t)v->size();
    return B_OK;
}

// Defines two overloads for each type; the one without an index reads value 0.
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
    // Any non-zero byte counts as true, since AddData can store a byte other than 1.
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
    // Read into a plain array first, so the caller's point stays untouched when the lookup fails.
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
    // Builds a separate message from the stored bytes. Changing it does not change the field;
    // ReplaceMessage has to write it back.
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
    // The length is given explicitly because the stored path has no terminating NUL.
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
    // Gives back the address only; nothing here keeps the object it points to alive.
    if (err == B_OK && pointer)
        *pointer = (void*)(uintptr_t)v;
    return err;
}

// --- replacing

status_t BMessage::_Replace(const char* name, type_code type, int32 index,
                            std::vector<uint8>&& value)
{
    // Never creates a field or a value: the name, the type and the index must all exist already,
    // and on any error the old value stays. B_ANY_TYPE is no wildcard here, unlike in _FindValue.
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* f = _Find(name);
    if (f == nullptr)
        return B_NAME_NOT_FOUND;
    if (f->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= (int32)f->values.size())
        return B_BAD_INDEX;
    // The other values keep their indexes, but a pointer obtained earlier from FindData or
    // FindString for this value is now stale.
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
    // Repeats the checks of AddData, since a value that enters by replacement must meet the same
    // rules of length, NUL and nesting that the Find methods count on.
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

// With two arguments the number is the value, not an index: ReplaceInt32("n", 7) sets the first
// value to 7, while ReplaceInt32("n", 2, 7) sets the third.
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
    // The new text may be longer or shorter than the old, as each value owns its own vector.
    return _Replace(name, B_STRING_TYPE, index, StringBytes(value));
}

status_t BMessage::ReplaceString(const char* name, const BString& value)
{
    // The String() call is needed to reach the const char* form, which does the null check and the
    // copy.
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
    // Flattening comes before the lookup, so a null or too deeply nested message is reported even
    // when the name does not exist.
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
    // Same form as in AddRef: the bare path bytes, with no NUL.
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
    // Every lookup error becomes false, a null name included. With B_ANY_TYPE it asks only whether
    // the name has a value at that index.
    return _FindValue(name, type, index, &v) == B_OK;
}

// A name that holds another type gives false: HasInt32 does not see an int64 field, even if its
// value would fit.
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
