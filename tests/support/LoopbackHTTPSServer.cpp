#include "tests/support/LoopbackHTTPSServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace PlivonTest {

namespace {

// A deleter that calls the OpenSSL free function given as a template argument, so keys and
// certificates are freed on every path, also when require() throws halfway.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;

// Turns any failed OpenSSL step into an exception, so a half-built certificate or server never
// reaches a test: the constructor fails instead.
void require(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

KeyPtr makeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    return key;
}

// The context names the issuer and the subject, so that "hash" and "keyid:always" can compute key
// identifiers from them. X509_add_ext adds a copy, which is why the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// With a null issuer it makes a self-signed CA; otherwise it makes a leaf for server
// authentication, signed by `issuerKey`. It is valid from an hour before now until a day after.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey)
{
    CertPtr cert(X509_new());
    require(cert != nullptr, "certificate");
    // X.509 versions count from zero: 2 is version 3, the first that carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Links the leaf to the CA's subject key identifier, which the CA certificate was given
        // when it was made.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // The client reaches the server by the IP address, so the address has to appear in the
        // subject alternative name for the name check to pass.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    require(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

void writePEM(const std::string& path, X509* cert)
{
    FILE* file = std::fopen(path.c_str(), "w");
    require(file != nullptr, "CA file");
    bool ok = PEM_write_X509(file, cert) == 1;
    // fclose is checked as well, so a failed flush of the PEM also counts as a failure.
    ok = std::fclose(file) == 0 && ok;
    require(ok, "CA file");
}

} // namespace

LoopbackHTTPSServer::LoopbackHTTPSServer(const std::function<void(httplib::Server&)>& routes)
{
    KeyPtr caKey = makeKey();
    CertPtr ca = makeCertificate(caKey.get(), "Plivon Test CA", 1, nullptr, nullptr);
    KeyPtr serverKey = makeKey();
    CertPtr serverCert = makeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    // folder_ is built before the constructor body runs, and the file lives exactly as long as the
    // server object.
    caFile_ = (folder_ / "ca.pem").string();
    writePEM(caFile_, ca.get());

    server_ = std::make_unique<httplib::SSLServer>(serverCert.get(), serverKey.get());
    require(server_->is_valid(), "server context");
    routes(*server_);
    // Listening starts here, so requests made before the thread accepts simply wait in the backlog.
    port_ = server_->bind_to_any_port("127.0.0.1");
    require(port_ > 0, "bind");
    // listenEnded_ is set whenever listen_after_bind returns, also when it fails at once, so the
    // wait below ends even if the accept loop never runs.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // stop() does nothing until the accept loop runs, so a server torn down at once would otherwise never end.
    while (!server_->is_running() && !listenEnded_) {
        std::this_thread::yield();
    }
}

LoopbackHTTPSServer::~LoopbackHTTPSServer()
{
    // stop() makes listen_after_bind return; only then can join() finish.
    server_->stop();
    thread_.join();
}

std::string LoopbackHTTPSServer::baseURL() const
{
    return "https://127.0.0.1:" + std::to_string(port_);
}

PlivonKit::AccurateRip::DatabaseSettings LoopbackHTTPSServer::settings() const
{
    PlivonKit::AccurateRip::DatabaseSettings settings;
    settings.serverURL = baseURL();
    settings.certificateAuthorityFile = caFile_;
    settings.connectTimeout = std::chrono::seconds(10);
    settings.totalTimeout = std::chrono::seconds(20);
    return settings;
}

} // namespace PlivonTest
