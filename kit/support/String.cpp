/*
 * Implements a byte string over std::string. Null text is treated as empty when building or
 * comparing, while searches for null fail with B_ERROR. Offsets and lengths count bytes, not
 * characters, and most editing methods return the string itself so that calls can be chained. Many
 * overloads forward to one worker, so a change to Append, FindFirst or SetTo reaches several
 * others.
 */
#include "String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// Building a std::string from null is undefined, so null becomes empty text here.
const char* Safe(const char* s) { return s ? s : ""; }

// Looks at no more than max bytes, so the text needs no terminator within them: "hello" with 3
// gives 3, "hi" with 10 gives 2.
size_t StrnLen(const char* s, int32 max)
{
    if (!s || max <= 0)
        return 0;
    const void* nul = memchr(s, 0, (size_t)max);
    return nul ? (const char*)nul - s : (size_t)max;
}
} // namespace

BString::BString(const char* text) : fText(Safe(text)) {}

BString::BString(const char* text, int32 maxLength) : fText(Safe(text), StrnLen(text, maxLength)) {}

// Counts the bytes that start a UTF-8 character by skipping continuation bytes, which have the
// form 10xxxxxx. C3 A9 is thus one character in two bytes.
int32 BString::CountChars() const
{
    int32 n = 0;
    for (unsigned char c : fText)
        if ((c & 0xC0) != 0x80)
            n++;
    return n;
}

BString& BString::operator=(const char* text) { return SetTo(text); }
BString& BString::operator=(char c)
{
    fText.assign(1, c);
    return *this;
}
BString& BString::SetTo(const char* text)
{
    fText.assign(Safe(text));
    return *this;
}
BString& BString::SetTo(const char* text, int32 maxLength)
{
    fText.assign(Safe(text), StrnLen(text, maxLength));
    return *this;
}
BString& BString::SetTo(char c, int32 count)
{
    fText.assign(count > 0 ? count : 0, c);
    return *this;
}

BString& BString::operator+=(const BString& o) { return Append(o); }
BString& BString::operator+=(const char* t) { return Append(t); }
BString& BString::operator+=(char c)
{
    fText.push_back(c);
    return *this;
}
BString& BString::Append(const BString& o)
{
    fText += o.fText;
    return *this;
}
BString& BString::Append(const char* t)
{
    fText += Safe(t);
    return *this;
}
BString& BString::Append(const char* t, int32 length)
{
    fText.append(Safe(t), StrnLen(t, length));
    return *this;
}
BString& BString::Append(char c, int32 count)
{
    if (count > 0)
        fText.append(count, c);
    return *this;
}
BString& BString::Prepend(const char* t)
{
    fText.insert(0, Safe(t));
    return *this;
}
BString& BString::Prepend(const BString& o)
{
    fText.insert(0, o.fText);
    return *this;
}
BString& BString::Insert(const char* t, int32 pos)
{
    // Positions outside the text are moved to the nearer end instead of failing.
    pos = std::clamp<int32>(pos, 0, Length());
    fText.insert(pos, Safe(t));
    return *this;
}
BString& BString::Insert(char c, int32 count, int32 pos)
{
    pos = std::clamp<int32>(pos, 0, Length());
    if (count > 0)
        fText.insert((size_t)pos, (size_t)count, c);
    return *this;
}

BString& BString::operator<<(const char* t) { return Append(t); }
BString& BString::operator<<(const BString& o) { return Append(o); }
BString& BString::operator<<(char c) { return *this += c; }
// Widened to long long so that the integer overloads share two conversions; the cast also picks
// the overload.
BString& BString::operator<<(int v) { return *this << (long long)v; }
BString& BString::operator<<(unsigned int v) { return *this << (unsigned long long)v; }
BString& BString::operator<<(long v) { return *this << (long long)v; }
BString& BString::operator<<(unsigned long v) { return *this << (unsigned long long)v; }
BString& BString::operator<<(long long v)
{
    fText += std::to_string(v);
    return *this;
}
BString& BString::operator<<(unsigned long long v)
{
    fText += std::to_string(v);
    return *this;
}
BString& BString::operator<<(float v) { return *this << (double)v; }
BString& BString::operator<<(double v)
{
    char buf[64];
    // Always two decimals: 3.14159 is appended as 3.14.
    snprintf(buf, sizeof(buf), "%.2f", v);
    fText += buf;
    return *this;
}

// Starting at Length() is allowed; just an empty search text can match there.
int32 BString::FindFirst(const char* t, int32 from) const
{
    if (!t || from < 0 || from > Length())
        return B_ERROR;
    size_t p = fText.find(t, from);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
int32 BString::FindFirst(const BString& t, int32 from) const { return FindFirst(t.String(), from); }
int32 BString::FindFirst(char c, int32 from) const
{
    if (from < 0 || from > Length())
        return B_ERROR;
    size_t p = fText.find(c, from);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
int32 BString::FindLast(const char* t) const
{
    if (!t)
        return B_ERROR;
    size_t p = fText.rfind(t);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
// The whole match must end at or before the given offset: in "abcabc", looking for "abc" before 5
// gives 0, and before 6 gives 3.
int32 BString::FindLast(const char* t, int32 before) const
{
    if (!t || before < 0)
        return B_ERROR;
    size_t len = strlen(t);
    // Keeps before - len from wrapping around in unsigned arithmetic.
    if ((int32)len > before)
        return B_ERROR;
    size_t p = fText.rfind(t, before - len);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
int32 BString::FindLast(char c) const
{
    size_t p = fText.rfind(c);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
int32 BString::FindLast(char c, int32 before) const
{
    if (before <= 0)
        return B_ERROR;
    // The byte at before itself is excluded: in "a.b.c", the last dot before 3 is at 1.
    size_t p = fText.rfind(c, before - 1);
    return p == std::string::npos ? B_ERROR : (int32)p;
}
// Searches lower-case copies. Case is changed byte by byte, so lengths stay equal and the offset
// found also fits this string.
int32 BString::IFindFirst(const char* t, int32 from) const
{
    if (!t || from < 0 || from > Length())
        return B_ERROR;
    BString a(*this), b(t);
    a.ToLower();
    b.ToLower();
    return a.FindFirst(b, from);
}
int32 BString::IFindLast(const char* t) const
{
    if (!t)
        return B_ERROR;
    BString a(*this), b(t);
    a.ToLower();
    b.ToLower();
    return a.FindLast(b.String());
}

// Only shortens; a length beyond the end changes nothing. The second argument is ignored.
BString& BString::Truncate(int32 newLength, bool)
{
    if (newLength < 0)
        newLength = 0;
    if (newLength < Length())
        fText.resize(newLength);
    return *this;
}
BString& BString::Remove(int32 from, int32 length)
{
    // The part in front of the text is taken off the length: from -2 with length 5 removes the
    // first 3 bytes.
    if (from < 0) {
        length += from;
        from = 0;
    }
    if (length <= 0 || from >= Length())
        return *this;
    fText.erase(from, length);
    return *this;
}
BString& BString::RemoveFirst(const char* t)
{
    int32 p = FindFirst(t);
    // Relies on B_ERROR being negative. Null text also ends up there, so strlen never sees it.
    if (p >= 0)
        fText.erase(p, strlen(t));
    return *this;
}
BString& BString::RemoveAll(const char* t) { return ReplaceAll(t, ""); }
BString& BString::ReplaceFirst(const char* o, const char* n)
{
    if (!o || !*o)
        return *this;
    int32 p = FindFirst(o);
    if (p >= 0)
        fText.replace(p, strlen(o), Safe(n));
    return *this;
}
BString& BString::ReplaceAll(const char* o, const char* n, int32 from)
{
    // Empty search text matches everywhere, and with an empty replacement the loop below would
    // never advance.
    if (!o || !*o || from < 0)
        return *this;
    size_t olen = strlen(o);
    std::string nn(Safe(n));
    size_t p = from;
    while ((p = fText.find(o, p)) != std::string::npos) {
        fText.replace(p, olen, nn);
        // Steps over the inserted text so that it is not searched again: replacing "a" by "aa" in
        // "aba" gives "aabaa" and ends.
        p += nn.size();
    }
    return *this;
}
BString& BString::ReplaceAll(char o, char n, int32 from)
{
    // A negative start means the beginning here, whereas the text version above then does nothing.
    for (size_t i = from > 0 ? from : 0; i < fText.size(); i++)
        if (fText[i] == o)
            fText[i] = n;
    return *this;
}
// A bad range empties the target; a length past the end is cut. Copying onto itself changes
// nothing.
BString& BString::CopyInto(BString& into, int32 from, int32 length) const
{
    if (&into == this)
        return into;
    if (from < 0 || from > Length() || length < 0)
        into.fText.clear();
    else
        into.fText = fText.substr(from, length);
    return into;
}
// Writes no terminator, and on a bad range leaves the buffer untouched. The buffer needs room for
// length bytes or the rest of the text, whichever is less.
void BString::CopyInto(char* into, int32 from, int32 length) const
{
    if (!into || from < 0 || from > Length() || length < 0)
        return;
    size_t n = std::min<size_t>(length, fText.size() - from);
    memcpy(into, fText.data() + from, n);
}
BString& BString::MoveInto(BString& into, int32 from, int32 length)
{
    CopyInto(into, from, length);
    Remove(from, length);
    return into;
}
BString& BString::ToLower()
{
    for (char& c : fText)
        c = (char)tolower((unsigned char)c);
    return *this;
}
BString& BString::ToUpper()
{
    for (char& c : fText)
        c = (char)toupper((unsigned char)c);
    return *this;
}
BString& BString::Trim()
{
    size_t b = fText.find_first_not_of(" \t\r\n\f\v");
    // Text made of blanks alone has no first position to cut from.
    if (b == std::string::npos) {
        fText.clear();
        return *this;
    }
    size_t e = fText.find_last_not_of(" \t\r\n\f\v");
    fText = fText.substr(b, e - b + 1);
    return *this;
}

// Hands out the string's own storage for direct writing, grown with zero bytes to maxLength if
// needed. The length stays grown until UnlockBuffer sets it, and other changes to the string may
// invalidate the pointer.
char* BString::LockBuffer(int32 maxLength)
{
    if (maxLength > Length())
        fText.resize(maxLength);
    return &fText[0];
}
BString& BString::UnlockBuffer(int32 length)
{
    // A negative length means up to the first zero byte: after LockBuffer(10) on an empty string
    // and writing "abc", the length becomes 3.
    if (length < 0)
        length = (int32)strnlen(fText.c_str(), fText.size());
    // Never grows the string, even if more is claimed than was locked.
    fText.resize(std::min<size_t>(length, fText.size()));
    return *this;
}

char BString::ByteAt(int32 i) const { return i < 0 || i >= Length() ? 0 : fText[i]; }

// Compares as C strings, so bytes after an embedded zero do not count.
int BString::Compare(const BString& o) const { return strcmp(String(), o.String()); }
int BString::Compare(const char* o) const { return strcmp(String(), Safe(o)); }
int BString::Compare(const BString& o, int32 n) const { return strncmp(String(), o.String(), n); }
int BString::Compare(const char* o, int32 n) const { return strncmp(String(), Safe(o), n); }
int BString::ICompare(const BString& o) const { return strcasecmp(String(), o.String()); }
int BString::ICompare(const char* o) const { return strcasecmp(String(), Safe(o)); }
int BString::ICompare(const BString& o, int32 n) const
{
    return strncasecmp(String(), o.String(), n);
}
int BString::ICompare(const char* o, int32 n) const { return strncasecmp(String(), Safe(o), n); }
bool BString::StartsWith(const char* p) const
{
    // A string shorter than the prefix compares unequal; a null or empty prefix matches.
    return fText.compare(0, strlen(Safe(p)), Safe(p)) == 0;
}
bool BString::EndsWith(const char* s) const
{
    size_t n = strlen(Safe(s));
    // The length test must come first, or the subtraction would wrap and compare would throw.
    return n <= fText.size() && fText.compare(fText.size() - n, n, Safe(s)) == 0;
}

int Compare(const BString& a, const BString& b) { return a.Compare(b); }
int ICompare(const BString& a, const BString& b) { return a.ICompare(b); }
