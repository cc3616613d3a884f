// BMessage: a what code and named, typed fields, each holding one or more
// values. A name holds one type only.
//
// Flattened form (little-endian, the kit's own, version 1):
//   "QVMG" magic (uint32 0x474D5651), uint32 version, uint32 what,
//   uint32 total size in bytes (header included), uint32 field count, then
//   per field: uint32 type, uint32 name length, the name (no NUL),
//   uint32 value count (at least 1), then per value: uint32 size, the bytes.
// Strings keep their NUL; nested messages are their own flattened form;
// pointers are their 8-byte value, meaningless in another process.
// Unflatten checks every length, count and nesting depth against the input
// and fails with B_BAD_VALUE (not a flattened message, or another version),
// B_BAD_DATA (damaged) or B_NO_MEMORY; on failure the message is empty
// (what 0, no fields). A message never nests deeper than B_MESSAGE_MAX_DEPTH.
#pragma once

#include <string>
#include <vector>

#include <AppDefs.h>
#include <EntryRef.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BDataIO;
class BHandler;
class BString;

enum { B_MESSAGE_MAX_DEPTH = 64 };
// The largest flattened message Unflatten accepts.
#define B_MESSAGE_MAX_FLAT_SIZE (256u * 1024u * 1024u)

class BMessage
{
public:
    uint32 what;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage(BMessage&& other) noexcept;
    virtual ~BMessage();
    BMessage& operator=(const BMessage& other);
    BMessage& operator=(BMessage&& other) noexcept;

    // Fields. type B_ANY_TYPE counts or finds every type.
    int32 CountNames(type_code type) const;
    bool IsEmpty() const { return fFields.empty(); }
    void MakeEmpty(); // removes every field; keeps what
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    // The index-th name holding type (B_ANY_TYPE: any); the name stays
    // valid until the message changes.
    status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);
    void PrintToStream() const;

    // Dropping: the display marks a message dropped on a window with the
    // screen point where it was dropped. Copies keep the mark; flattening
    // does not carry it.
    bool WasDropped() const { return fDropped; }
    BPoint DropPoint(BPoint* offset = nullptr) const;
    void SetDropPoint(BPoint where, BPoint offset = BPoint()); // kit use
    bool IsSourceWaiting() const { return false; }
    bool IsReply() const { return false; }

    // Adding. Fails with B_BAD_TYPE when the name holds another type,
    // B_BAD_VALUE for a null name or a bad value.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t AddInt8(const char* name, int8 value);
    status_t AddUInt8(const char* name, uint8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddUInt16(const char* name, uint16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddUInt32(const char* name, uint32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddUInt64(const char* name, uint64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddBool(const char* name, bool value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRect(const char* name, BRect value);
    status_t AddMessage(const char* name, const BMessage* message);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddPointer(const char* name, const void* pointer);

    // Finding: B_NAME_NOT_FOUND when the name is missing, B_BAD_TYPE when
    // it holds another type, B_BAD_INDEX past the last value. The output is
    // untouched on failure.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    // The text stays valid until the message changes or is destroyed.
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const;
    status_t FindString(const char* name, int32 index, BString* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const;
    status_t FindRect(const char* name, int32 index, BRect* value) const;
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;

    // Replacing a value: fails when there is none at that index.
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceUInt8(const char* name, uint8 value);
    status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceUInt16(const char* name, uint16 value);
    status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceUInt64(const char* name, uint64 value);
    status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceString(const char* name, const char* value);
    status_t ReplaceString(const char* name, int32 index, const char* value);
    status_t ReplaceString(const char* name, const BString& value);
    status_t ReplaceString(const char* name, int32 index, const BString& value);
    status_t ReplacePoint(const char* name, BPoint value);
    status_t ReplacePoint(const char* name, int32 index, BPoint value);
    status_t ReplaceRect(const char* name, BRect value);
    status_t ReplaceRect(const char* name, int32 index, BRect value);
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);

    bool HasData(const char* name, type_code type, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasUInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasUInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasUInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasUInt64(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;

    // Flattening.
    ssize_t FlattenedSize() const;
    // B_BAD_VALUE when size is smaller than FlattenedSize().
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    // Reads one message from the first size bytes of buffer (bytes after
    // it are ignored).
    status_t Unflatten(const char* buffer, ssize_t size);
    // Trusts the size recorded in the buffer's header: use only on a
    // buffer known to hold a whole message; prefer the sized form.
    status_t Unflatten(const char* buffer);
    // Reads exactly one message from the stream; memory grows with the
    // bytes actually read, never with a size the stream claims.
    status_t Unflatten(BDataIO* stream);

private:
    friend class BLooper;
    friend class BMessageQueue;
    friend class BMessenger;
    friend struct BMessageParser;
    static constexpr int32 kLooperTarget = -1;
    static constexpr int32 kPreferredTarget = -2;

    struct Field {
        std::string name;
        type_code type;
        std::vector<std::vector<uint8>> values;
    };

    Field* _Find(const char* name);
    const Field* _Find(const char* name) const;
    status_t _FindValue(const char* name, type_code type, int32 index,
                        const std::vector<uint8>** value) const;
    status_t _Add(const char* name, type_code type, std::vector<uint8>&& value);
    status_t _Replace(const char* name, type_code type, int32 index, std::vector<uint8>&& value);
    template <typename T> status_t _AddFixed(const char* name, type_code type, const T& value);
    template <typename T>
    status_t _FindFixed(const char* name, type_code type, int32 index, T* value) const;
    template <typename T>
    status_t _ReplaceFixed(const char* name, type_code type, int32 index, const T& value);
    void _WriteTo(std::vector<uint8>& out) const;
    status_t _Parse(const uint8* data, size_t size, int depthLeft);

    std::vector<Field> fFields;
    bool fDropped = false;
    BPoint fDropPoint;
    BPoint fDropOffset;

    // Delivery, set by the looper and messenger: the target handler's token,
    // or kLooperTarget / kPreferredTarget. Not copied, not flattened.
    int32 fTargetToken = kLooperTarget;
};
