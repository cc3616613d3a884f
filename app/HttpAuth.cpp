/*
 * Turns the text of a server's authentication challenges into the value of an authorization
 * header. ChooseChallenge splits the text with Parse, which walks it with a Reader, then lets Rank
 * check and grade the results and keeps the strongest usable one. An Authorizer holds that
 * challenge beside the login, and Authorization answers it with Basic or Digest. SetCredentials
 * and Take must therefore come before Authorization. The nonce count is state carried from one
 * answer to the next, and a newly taken challenge restarts it.
 */
#include "HttpAuth.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace
{

bool IsTokenChar(char c)
{
    // The casts keep bytes above 0x7f from being negative where char is signed. This test also
    // stops '\0', which strchr would otherwise find at the end of its list and so report as a
    // separator.
    if ((unsigned char)c <= 0x20 || (unsigned char)c >= 0x7f)
        return false;
    return strchr("\"(),/:;<=>?@[\\]{}", c) == NULL;
}

// A cursor over one header value, after RFC 7235's grammar:
// challenge = scheme [ token68 / #( name "=" ( token / quoted-string ) ) ].
class Reader
{
public:
    // Keeps the pointer and copies nothing, so the text must outlive the Reader.
    explicit Reader(const char* text) : fText(text), fAt(0), fLength(strlen(text)) {}

    bool AtEnd() const { return fAt >= fLength; }
    // The '\0' at the end can't be confused with input, because the length comes from strlen.
    // Callers can thus compare Peek() with a character without testing AtEnd() first.
    char Peek() const { return AtEnd() ? '\0' : fText[fAt]; }
    void SkipSpace()
    {
        while (!AtEnd() && (fText[fAt] == ' ' || fText[fAt] == '\t'))
            fAt++;
    }
    void SkipSpaceAndCommas()
    {
        while (!AtEnd() && (fText[fAt] == ' ' || fText[fAt] == '\t' || fText[fAt] == ','))
            fAt++;
    }
    std::string Token()
    {
        size_t start = fAt;
        while (!AtEnd() && IsTokenChar(fText[fAt]))
            fAt++;
        return std::string(fText + start, fAt - start);
    }
    // A quoted-string without its quotes and escapes; false when unclosed.
    bool Quoted(std::string* value)
    {
        // The caller must have seen the quote with Peek(). An unclosed string runs the cursor to
        // the end of the text and leaves what was read in value, which Parse then clears.
        fAt++; // the opening quote
        while (!AtEnd()) {
            char c = fText[fAt++];
            if (c == '"')
                return true;
            if (c == '\\' && !AtEnd())
                c = fText[fAt++];
            *value += c;
        }
        return false;
    }
    size_t Position() const { return fAt; }
    void Rewind(size_t at) { fAt = at; }
    void Skip() { fAt++; }

private:
    const char* fText;
    size_t fAt;
    size_t fLength;
};

struct Parsed {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> params;
};

// Commas separate both challenges and parameters, so only the character after a token tells them
// apart. In Digest realm="a", Basic realm="c" the token Basic is followed by r, not '=', so the
// cursor goes back to it and the outer loop reads it as a new scheme.
std::vector<Parsed> Parse(const char* values)
{
    std::vector<Parsed> out;
    Reader r(values);
    for (;;) {
        r.SkipSpaceAndCommas();
        if (r.AtEnd())
            break;
        std::string scheme = r.Token();
        if (scheme.empty()) {
            // Token() did not move the cursor, so without this step the loop would never end.
            r.Skip(); // a byte no challenge may hold
            continue;
        }
        Parsed challenge;
        challenge.scheme = scheme;
        for (;;) {
            r.SkipSpaceAndCommas();
            size_t mark = r.Position();
            std::string name = r.Token();
            if (name.empty()) {
                // token68 or junk: pass over it up to the next comma.
                while (!r.AtEnd() && r.Peek() != ',')
                    r.Skip();
                // Leaves only the parameter loop; the challenge is still added with the parameters
                // found so far.
                if (r.AtEnd())
                    break;
                continue;
            }
            r.SkipSpace();
            if (r.Peek() != '=') {
                r.Rewind(mark); // the next challenge's scheme
                break;
            }
            r.Skip();
            r.SkipSpace();
            std::string value;
            if (r.Peek() == '"') {
                if (!r.Quoted(&value))
                    value.clear();
            } else {
                value = r.Token();
                // token68 with its "=" padding: take the rest of it.
                while (r.Peek() == '=') {
                    value += '=';
                    r.Skip();
                }
            }
            challenge.params.push_back(std::make_pair(name, value));
        }
        out.push_back(challenge);
    }
    return out;
}

bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Whether a comma list (qop="auth,auth-int") holds item.
bool ListHolds(const std::string& list, const char* item)
{
    size_t start = 0;
    // Using <= lets an empty list or a trailing comma give one last empty part, which substr
    // allows at start == size and the npos test below passes over.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string part =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t a = part.find_first_not_of(" \t");
        size_t b = part.find_last_not_of(" \t");
        if (a != std::string::npos && SameText(part.substr(a, b - a + 1), item))
            return true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return false;
}

// 0 for unusable, then higher for stronger.
int Rank(const Parsed& parsed, AuthChallenge* challenge)
{
    AuthChallenge c;
    if (SameText(parsed.scheme, "Basic")) {
        c.scheme = AuthChallenge::kBasic;
        for (const auto& p : parsed.params) {
            if (SameText(p.first, "realm"))
                c.realm = p.second.c_str();
        }
        *challenge = c;
        return 1;
    }
    if (!SameText(parsed.scheme, "Digest"))
        return 0;
    c.scheme = AuthChallenge::kDigest;
    // Stands when the server names no algorithm; Authorization then still sends it in the answer.
    c.algorithm = "MD5";
    bool qopGiven = false;
    bool haveNonce = false;
    for (const auto& p : parsed.params) {
        if (SameText(p.first, "realm")) {
            c.realm = p.second.c_str();
        } else if (SameText(p.first, "nonce")) {
            c.nonce = p.second.c_str();
            haveNonce = true;
        } else if (SameText(p.first, "opaque")) {
            c.opaque = p.second.c_str();
            c.hasOpaque = true;
        } else if (SameText(p.first, "algorithm")) {
            c.algorithm = p.second.c_str();
        } else if (SameText(p.first, "qop")) {
            // Tells a missing qop, answered with the shorter hash that has no count or client
            // nonce, from a qop list without auth, which is refused below.
            qopGiven = true;
            c.qopAuth = ListHolds(p.second, "auth");
        } else if (SameText(p.first, "stale")) {
            c.stale = SameText(p.second, "true");
        }
    }
    // A nonce is what the answer is made of; these bytes also go back
    // into a request line, so they must stay plain.
    if (!haveNonce || (qopGiven && !c.qopAuth))
        return 0;
    for (const BString* text : {&c.nonce, &c.opaque, &c.realm}) {
        for (int32 i = 0; i < text->Length(); i++) {
            unsigned char b = (unsigned char)(*text)[i];
            if (b < 0x20 || b == 0x7f)
                return 0;
        }
    }
    // Only these four names pass, in any case, which is why Authorization can write the server's
    // own spelling back without quotes.
    std::string algorithm = c.algorithm.String();
    if (SameText(algorithm, "MD5")) {
    } else if (SameText(algorithm, "MD5-sess")) {
        c.session = true;
    } else if (SameText(algorithm, "SHA-256")) {
        c.sha256 = true;
    } else if (SameText(algorithm, "SHA-256-sess")) {
        c.sha256 = true;
        c.session = true;
    } else {
        return 0;
    }
    // -sess needs a client nonce, which only qop gives.
    if (c.session && !c.qopAuth)
        return 0;
    *challenge = c;
    return c.sha256 ? 3 : 2;
}

std::string Hex(const unsigned char* bytes, unsigned int length)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; i++) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string Hash(bool sha256, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string instead of a partial one.
    if (EVP_Digest(text.data(), text.size(), digest, &length, sha256 ? EVP_sha256() : EVP_md5(),
                   NULL) != 1)
        return std::string();
    return Hex(digest, length);
}

// A quoted-string for the header: quotes and backslashes escaped.
std::string Quote(const char* text)
{
    // Reverses what Reader::Quoted removed, so a realm read as a"b goes back as "a\"b".
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

} // namespace

bool ChooseChallenge(const char* values, AuthChallenge* chosen)
{
    int best = 0;
    for (const Parsed& parsed : Parse(values != NULL ? values : "")) {
        AuthChallenge candidate;
        int rank = Rank(parsed, &candidate);
        // The strict comparison keeps the first of two equally ranked challenges. When none is
        // usable, chosen is left untouched.
        if (rank > best) {
            best = rank;
            *chosen = candidate;
        }
    }
    return best > 0;
}

BString Base64(const BString& bytes)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    const unsigned char* in = (const unsigned char*)bytes.String();
    int32 length = bytes.Length();
    for (int32 i = 0; i < length; i += 3) {
        // Packs up to three bytes into 24 bits and cuts them into four 6-bit indexes, with '=' for
        // the missing bytes. The single byte M (0x4d) gives indexes 19 and 16, so the result is
        // TQ==.
        uint32 n = (uint32)in[i] << 16;
        if (i + 1 < length)
            n |= (uint32)in[i + 1] << 8;
        if (i + 2 < length)
            n |= in[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[n & 63] : '=';
    }
    return BString(out.c_str());
}

void Authorizer::SetCredentials(const BString& user, const BString& password)
{
    // The challenge and its nonce count stay as they are.
    fUser = user;
    fPassword = password;
    fHaveCredentials = true;
}

void Authorizer::Take(const AuthChallenge& challenge)
{
    fChallenge = challenge;
    // The count belongs to one nonce, so the first answer to a new challenge carries 00000001.
    fNonceCount = 0;
}

// Needs a challenge from Take. Each Digest answer uses up one nonce count, so call it once for
// each request sent. method and uri must be those of the request line, since the server hashes its
// own view of them to compare.
BString Authorizer::Authorization(const char* method, const char* uri)
{
    if (fChallenge.scheme == AuthChallenge::kBasic) {
        BString pair(fUser);
        pair << ":" << fPassword;
        BString value("Basic ");
        value << Base64(pair);
        return value;
    }

    const AuthChallenge& c = fChallenge;
    bool sha = c.sha256;
    std::string cnonce;
    if (fFixedCnonce.Length() > 0) {
        cnonce = fFixedCnonce.String();
    } else {
        unsigned char random[16];
        // Without random bytes there is no answer: the caller gets an empty string, and the count
        // has not moved.
        if (RAND_bytes(random, sizeof(random)) != 1)
            return BString();
        cnonce = Hex(random, sizeof(random));
    }
    fNonceCount++;
    // Eight hex digits and the terminator; the tenth answer has 0000000a. The same text goes into
    // the hash and the header, which must agree.
    char nc[9];
    snprintf(nc, sizeof(nc), "%08x", (unsigned)fNonceCount);

    std::string ha1 =
        Hash(sha, std::string(fUser.String()) + ":" + c.realm.String() + ":" + fPassword.String());
    // Rank admits a session algorithm only with qop auth, so the cnonce mixed in here is also sent
    // below and the server can repeat the step.
    if (c.session)
        ha1 = Hash(sha, ha1 + ":" + c.nonce.String() + ":" + cnonce);
    std::string ha2 = Hash(sha, std::string(method) + ":" + uri);
    std::string response;
    if (c.qopAuth)
        response =
            Hash(sha, ha1 + ":" + c.nonce.String() + ":" + nc + ":" + cnonce + ":auth:" + ha2);
    else
        response = Hash(sha, ha1 + ":" + c.nonce.String() + ":" + ha2);

    std::string value = "Digest username=" + Quote(fUser.String()) +
                        ", realm=" + Quote(c.realm.String()) +
                        ", nonce=" + Quote(c.nonce.String()) + ", uri=" + Quote(uri) +
                        ", algorithm=" + c.algorithm.String() + ", response=\"" + response + "\"";
    if (c.qopAuth)
        value += std::string(", qop=auth, nc=") + nc + ", cnonce=\"" + cnonce + "\"";
    // Tests the flag and not the text, so an opaque that came empty is still returned.
    if (c.hasOpaque)
        value += ", opaque=" + Quote(c.opaque.String());
    return BString(value.c_str());
}
