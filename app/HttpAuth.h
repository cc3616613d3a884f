// HTTP logins: reading WWW-Authenticate challenges and answering them with
// Basic (RFC 7617) or Digest (RFC 7616: MD5 and SHA-256, qop=auth).
#pragma once

#include <String.h>
#include <SupportDefs.h>

struct AuthChallenge {
    enum Scheme { kNone, kBasic, kDigest };
    Scheme scheme = kNone;
    BString realm;
    BString nonce;
    BString opaque;
    bool hasOpaque = false;
    BString algorithm; // as the server named it; "MD5" when it named none
    bool sha256 = false;
    bool session = false; // a "-sess" algorithm
    bool qopAuth = false; // the server offers qop=auth
    bool stale = false;
};

// The challenge to answer among those of one or more WWW-Authenticate
// values (several headers joined with ", "): Digest with SHA-256 before
// Digest with MD5 before Basic; false when none can be answered (an
// unknown scheme or algorithm, or a Digest that offers only auth-int).
bool ChooseChallenge(const char* values, AuthChallenge* chosen);

// The credentials of one origin and the challenge last taken for them, so
// that the requests after the first are authorised without a new round trip.
class Authorizer
{
public:
    void SetCredentials(const BString& user, const BString& password);
    bool HasCredentials() const { return fHaveCredentials; }
    const BString& User() const { return fUser; }
    const BString& Password() const { return fPassword; }

    void Take(const AuthChallenge& challenge); // the nonce count starts again
    void Forget() { fChallenge = AuthChallenge(); }
    bool Ready() const { return fHaveCredentials && fChallenge.scheme != AuthChallenge::kNone; }
    const AuthChallenge& Challenge() const { return fChallenge; }

    // The value of an Authorization header for this request; for Digest
    // the nonce count goes up and a fresh client nonce is made.
    BString Authorization(const char* method, const char* uri);
    // Tests: the client nonce is this text instead of a random one.
    void SetFixedClientNonce(const char* cnonce) { fFixedCnonce = cnonce; }

private:
    BString fUser;
    BString fPassword;
    bool fHaveCredentials = false;
    AuthChallenge fChallenge;
    uint32 fNonceCount = 0;
    BString fFixedCnonce;
};

BString Base64(const BString& bytes);
