/*
 * Builds a P-256 key and an X.509 certificate signed with that same key, then writes each to its
 * own PEM file. The overload taking a name and a lifetime only works out a CertificateShape and
 * hands it on. OpenSSL objects sit in unique_ptrs, so a throw at any step releases them.
 */
#include "support/SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, since it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

}  // namespace

void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                const std::string& commonName, long validSeconds) {
    WriteSelfSignedCertificate(certFile, keyFile,
                               CertificateShape{.commonName = commonName,
                                                .validFromS = std::min(-3600L, validSeconds - 86400),
                                                .validUntilS = validSeconds});
}

void WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                const CertificateShape& shape) {
    const std::string& commonName = shape.commonName;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), &X509_free);
    if (!key || !cert) throw std::runtime_error("OpenSSL could not make a key");
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(serial[0] << 16 | serial[1] << 8 | serial[2]));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), shape.validFromS);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), shape.validUntilS);
    X509_set_pubkey(cert.get(), key.get());
    // This points into the certificate, so the entry added below changes its subject directly.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_subject_alt_name, shape.names.c_str());
    // Signing comes last because the signature covers every field set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("OpenSSL could not sign");
    {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(certFile.c_str(), "w"), &std::fclose);
        if (!f || PEM_write_X509(f.get(), cert.get()) != 1) throw std::runtime_error("cannot write " + certFile);
    }
    // fopen asks for mode 0666; this mask makes a newly created key file 0600. The mask is
    // process-wide, so it is put back right after the open.
    const mode_t old = umask(077);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(keyFile.c_str(), "w"), &std::fclose);
    umask(old);
    if (!f || PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write " + keyFile);
}

}  // namespace support
