// A certificate authority made at run time, with server certificates of
// every kind a client must tell apart, and server contexts that present
// them. The first use writes the authority's certificate to a private
// folder and points SSL_CERT_FILE (and SSL_CERT_DIR) there, so it must come
// before the first TLS client context of the process is made.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

class TestPki
{
public:
    enum Kind {
        kGood,      // "localhost" and 127.0.0.1, signed by the authority
        kExpired,   // the same names, but out of date since yesterday
        kOtherName, // signed by the authority for "other.example" only
        kUntrusted, // "localhost" and 127.0.0.1, signed by itself
        kKinds
    };

    static TestPki& Get(); // not thread-safe: call it first from the main thread

    // A server context presenting the certificate of that kind; the
    // authority keeps it for the life of the process.
    SSL_CTX* ServerContext(Kind kind) const { return fContexts[kind]; }
    const std::string& AuthorityFile() const { return fAuthorityFile; }
    const std::string& Folder() const { return fFolder; }
    // The good kind's certificate and key as PEM files.
    const std::string& GoodCertFile() const { return fGoodCertFile; }
    const std::string& GoodKeyFile() const { return fGoodKeyFile; }

private:
    TestPki();

    std::string fFolder;
    std::string fAuthorityFile;
    std::string fGoodCertFile;
    std::string fGoodKeyFile;
    SSL_CTX* fContexts[kKinds];
};
