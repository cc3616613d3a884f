// A growable UTF-8 text. Always NUL-terminated; String() never returns null.
#pragma once

#include <string>

#include <SupportDefs.h>

// Keeps its text in one std::string, so the defaulted copy, move and destructor are enough and no
// two objects share bytes. Lengths are int32 byte counts, and CountChars is the separate call for
// characters. Editing calls such as Append return a BString reference, so they can be chained. A
// caller that fills the buffer itself takes the pointer from LockBuffer first and calls
// UnlockBuffer afterwards to settle the length.
class BString {
public:
    BString() = default;
    // Not explicit, so a plain C string converts by itself wherever a BString is expected.
    BString(const char* text);
    BString(const char* text, int32 maxLength);
    BString(const BString& other) = default;
    // With noexcept moves, std::vector moves its strings when it grows instead of copying them.
    BString(BString&& other) noexcept = default;
    ~BString() = default;

    // The pointer belongs to fText: changing or destroying the string can leave it dangling, so
    // copy the bytes to keep them longer.
    const char* String() const { return fText.c_str(); }
    // Counts bytes, so a lone two-byte UTF-8 character gives 2. The cast from size_t holds up to
    // 2147483647 bytes.
    int32 Length() const { return (int32)fText.size(); }
    bool IsEmpty() const { return fText.empty(); }
    int32 CountChars() const;

    BString& operator=(const BString& other) = default;
    BString& operator=(BString&& other) noexcept = default;
    BString& operator=(const char* text);
    BString& operator=(char c);
    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);
    BString& SetTo(char c, int32 count);

    BString& operator+=(const BString& other);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    BString& Append(const BString& other);
    BString& Append(const char* text);
    BString& Append(const char* text, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* text);
    BString& Prepend(const BString& other);
    BString& Insert(const char* text, int32 position);
    BString& Insert(char c, int32 count, int32 position);

    BString& operator<<(const char* text);
    BString& operator<<(const BString& other);
    BString& operator<<(char c);
    // int, long and long long each have an overload because int64 is a different one of them from
    // platform to platform; with one missing, such a call would be ambiguous. Small integers and
    // bool promote to int and land here, not in the char overload.
    BString& operator<<(int value);
    BString& operator<<(unsigned int value);
    BString& operator<<(long value);
    BString& operator<<(unsigned long value);
    BString& operator<<(long long value);
    BString& operator<<(unsigned long long value);
    BString& operator<<(float value);
    BString& operator<<(double value);

    // Offsets in bytes; B_ERROR when not found.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindFirst(const BString& text, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(const char* text) const;
    int32 FindLast(const char* text, int32 beforeOffset) const;
    int32 FindLast(char c) const;
    int32 FindLast(char c, int32 beforeOffset) const;
    int32 IFindFirst(const char* text, int32 fromOffset = 0) const;
    int32 IFindLast(const char* text) const;

    BString& Truncate(int32 newLength, bool lazy = true);
    BString& Remove(int32 from, int32 length);
    BString& RemoveFirst(const char* text);
    BString& RemoveAll(const char* text);
    BString& ReplaceFirst(const char* oldText, const char* newText);
    BString& ReplaceAll(const char* oldText, const char* newText, int32 fromOffset = 0);
    BString& ReplaceAll(char oldChar, char newChar, int32 fromOffset = 0);
    BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
    void CopyInto(char* into, int32 fromOffset, int32 length) const;
    BString& MoveInto(BString& into, int32 from, int32 length);
    BString& ToLower();
    BString& ToUpper();
    BString& Trim();

    // Direct access to the buffer: room for maxLength bytes plus the NUL.
    // UnlockBuffer(-1) takes the length from the first NUL.
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

    char ByteAt(int32 index) const;
    // Does no range check: index must lie between 0 and Length(), where Length() itself yields the
    // NUL. It returns a copy, so the text can't be changed through it.
    char operator[](int32 index) const { return fText[index]; }

    int Compare(const BString& other) const;
    int Compare(const char* other) const;
    int Compare(const BString& other, int32 length) const;
    int Compare(const char* other, int32 length) const;
    int ICompare(const BString& other) const;
    int ICompare(const char* other) const;
    int ICompare(const BString& other, int32 length) const;
    int ICompare(const char* other, int32 length) const;
    bool StartsWith(const char* prefix) const;
    bool EndsWith(const char* suffix) const;

    // Compares the full stored length, including bytes after an embedded NUL.
    bool operator==(const BString& o) const { return fText == o.fText; }
    bool operator!=(const BString& o) const { return fText != o.fText; }
    // Orders by unsigned byte value, not by language rules: "Z" (0x5A) sorts before "a" (0x61),
    // and both before any non-ASCII UTF-8 text.
    bool operator<(const BString& o) const { return fText < o.fText; }
    bool operator<=(const BString& o) const { return fText <= o.fText; }
    bool operator>(const BString& o) const { return fText > o.fText; }
    bool operator>=(const BString& o) const { return fText >= o.fText; }
    // Goes through Compare, unlike the BString overload, so both must agree on what equal means.
    bool operator==(const char* o) const { return Compare(o) == 0; }
    bool operator!=(const char* o) const { return Compare(o) != 0; }

    // A reference to the member, not a copy; it must not outlive this object.
    const std::string& StdString() const { return fText; }

private:
    std::string fText;
};

// Lets a literal stand on the left: "abc" == s is answered as s == "abc".
inline bool operator==(const char* a, const BString& b) { return b == a; }
inline bool operator!=(const char* a, const BString& b) { return b != a; }
int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);
