/*
 * Makes a throwaway certificate authority in memory, issues server certificates from it or signed
 * by themselves, and wraps each in an OpenSSL server context. Get() builds the one shared object
 * on first use. Its constructor creates the authority first, writes that certificate to a
 * temporary folder and points OpenSSL's environment variables there, then issues one certificate
 * per kind. A step found to have failed prints its reason and aborts the process, so callers have
 * no errors to handle.
 */
#include "TestPki.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace
{

void Fail(const char* what)
{
    fprintf(stderr, "TestPki: %s\n", what);
    abort();
}

EVP_PKEY* NewKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == NULL)
        Fail("no key");
    return key;
}

// The value is OpenSSL's configuration syntax. The certificate must already hold its public key,
// because "hash" derives the key identifier from it.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, NULL, NULL, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(NULL, &context, nid, value);
    if (extension == NULL || X509_add_ext(cert, extension, -1) != 1)
        Fail("extension refused");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// issuer NULL: signed by itself with key.
X509* NewCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                     bool authority, const char* altNames, long fromDays, long toDays)
{
    // Shared by all calls, so no two certificates of one issuer carry the same serial number.
    static long serial = 1;
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Days become seconds relative to now: -3 and -1 give -259200 and -86400, a validity that
    // ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, (const unsigned char*)"Quorvel tests", -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)commonName, -1, -1,
                               0);
    // A self-signed certificate names itself as issuer, so its subject must be filled in before
    // this point.
    X509* signer = issuer != NULL ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    AddExtension(cert, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(cert, signer, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (altNames != NULL)
        AddExtension(cert, signer, NID_subject_alt_name, altNames);
    // Comes last because the signature covers everything set above; a later change would make it
    // invalid.
    if (X509_sign(cert, issuer != NULL ? issuerKey : key, EVP_sha256()) == 0)
        Fail("could not sign");
    return cert;
}

SSL_CTX* ServerContext(X509* cert, EVP_PKEY* key)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so the caller may free its
    // own afterwards.
    if (context == NULL || SSL_CTX_use_certificate(context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1)
        Fail("no server context");
    return context;
}

} // namespace

static TestPki* sPki = NULL;

static void RemoveFiles()
{
    unlink(sPki->AuthorityFile().c_str());
    rmdir(sPki->Folder().c_str());
}

TestPki& TestPki::Get()
{
    // Lives as long as the process (client contexts may hold on to what
    // they read); only its files go at exit.
    if (sPki == NULL) {
        sPki = new TestPki;
        atexit(RemoveFiles);
    }
    return *sPki;
}

TestPki::TestPki()
{
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/quorvel-pki-XXXXXX";
    if (mkdtemp(folder) == NULL)
        Fail("no folder");
    fFolder = folder;
    fAuthorityFile = fFolder + "/authority.pem";

    EVP_PKEY* authorityKey = NewKey();
    X509* authority =
        NewCertificate("Quorvel test authority", authorityKey, NULL, NULL, true, NULL, -1, 30);
    FILE* file = fopen(fAuthorityFile.c_str(), "w");
    if (file == NULL || PEM_write_X509(file, authority) != 1 || fclose(file) != 0)
        Fail("could not write the authority");
    // Only this authority is trusted: nothing from the machine's store.
    setenv("SSL_CERT_FILE", fAuthorityFile.c_str(), 1);
    // OpenSSL looks for hash-named files in this folder; authority.pem is not one, so the folder
    // adds no further authorities.
    setenv("SSL_CERT_DIR", fFolder.c_str(), 1);

    const char* local = "DNS:localhost,IP:127.0.0.1";
    // The rows follow the order of Kind, since the loop index is used as the kind. The last two
    // fields are days from now.
    struct {
        const char* name;
        const char* altNames;
        bool selfSigned;
        long from, to;
    } kinds[kKinds] = {
        {"localhost", local, false, -1, 30},
        {"localhost", local, false, -3, -1},
        {"other.example", "DNS:other.example", false, -1, 30},
        {"localhost", local, true, -1, 30},
    };
    for (int i = 0; i < kKinds; i++) {
        EVP_PKEY* key = NewKey();
        X509* cert = kinds[i].selfSigned
                         ? NewCertificate(kinds[i].name, key, NULL, NULL, false, kinds[i].altNames,
                                          kinds[i].from, kinds[i].to)
                         : NewCertificate(kinds[i].name, key, authority, authorityKey, false,
                                          kinds[i].altNames, kinds[i].from, kinds[i].to);
        // The leading colons pick the function above; inside the class the member of the same name
        // would hide it.
        fContexts[i] = ::ServerContext(cert, key);
        if (i == kGood) {
            // As files too, for servers that load their own (the demo camera).
            fGoodCertFile = fFolder + "/good-cert.pem";
            fGoodKeyFile = fFolder + "/good-key.pem";
            FILE* c = fopen(fGoodCertFile.c_str(), "w");
            FILE* k = fopen(fGoodKeyFile.c_str(), "w");
            bool ok = c != NULL && k != NULL && PEM_write_X509(c, cert) == 1 &&
                      PEM_write_PrivateKey(k, key, NULL, NULL, 0, NULL, NULL) == 1;
            // Both streams are closed whether or not the writes succeeded, and the results count
            // because buffered data may fail to reach the disk only at the close.
            if (c != NULL && fclose(c) != 0)
                ok = false;
            if (k != NULL && fclose(k) != 0)
                ok = false;
            if (!ok)
                Fail("could not write the server's certificate");
        }
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // Freed only after the loop, as three of the four certificates are signed with the authority's
    // key.
    X509_free(authority);
    EVP_PKEY_free(authorityKey);
}
