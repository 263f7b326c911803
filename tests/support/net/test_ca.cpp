/*
 * Makes X.509 certificates in memory with OpenSSL: a self-signed authority once, then server
 * leaves signed with its key. Both start from one helper that fills in version, serial, validity,
 * key and subject; the callers add issuer and extensions and sign last, because the signature
 * covers all that was set before it. The OpenSSL objects are freed by hand, and only PEM text is
 * handed out.
 */
#include "tests/support/net/test_ca.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace quillmar::testing {
namespace {

// The caller owns the key and frees it with EVP_PKEY_free.
EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a test key");
    return key;
}

std::string pem_of(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // data points into the BIO's own memory, so the string has to be built before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string pem_of(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context lets a value such as "hash" be computed from the certificate, so its public key
    // must be set by now.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("cannot make a certificate extension");
    // X509_add_ext stores a copy, hence the free that follows; -1 appends at the end.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* new_cert(const std::string& common_name, EVP_PKEY* key, long serial) {
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    return cert;
}

}  // namespace

struct TestCa::State {
    EVP_PKEY* key;
    X509* cert;
};

TestCa::TestCa(std::string name) : state_(new State{new_key(), nullptr}) {
    state_->cert = new_cert(name, state_->key, 1);
    X509_set_issuer_name(state_->cert, X509_get_subject_name(state_->cert));
    add_extension(state_->cert, state_->cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(state_->cert, state_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(state_->cert, state_->cert, NID_subject_key_identifier, "hash");
    X509_sign(state_->cert, state_->key, EVP_sha256());
    cert_pem_ = pem_of(state_->cert);
}

TestCa::~TestCa() {
    X509_free(state_->cert);
    EVP_PKEY_free(state_->key);
    delete state_;
}

TestCa::Leaf TestCa::issue(const std::vector<std::string>& dns_names,
                           const std::vector<std::string>& ip_addresses) const {
    EVP_PKEY* key = new_key();
    // The counter starts at 100 and the authority has serial 1, so the first leaf gets 101 and no
    // two certificates of one authority share a serial.
    X509* cert = new_cert(dns_names.empty() ? "test server" : dns_names.front(), key, ++next_serial_);
    X509_set_issuer_name(cert, X509_get_subject_name(state_->cert));
    std::string names;
    for (const auto& dns : dns_names) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
    for (const auto& ip : ip_addresses) names += (names.empty() ? "" : ",") + ("IP:" + ip);
    if (!names.empty()) add_extension(cert, state_->cert, NID_subject_alt_name, names);
    add_extension(cert, state_->cert, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, state_->cert, NID_ext_key_usage, "serverAuth");
    X509_sign(cert, state_->key, EVP_sha256());
    Leaf leaf{pem_of(cert), pem_of(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return leaf;
}

}  // namespace quillmar::testing
