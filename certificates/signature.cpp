/*
 * Makes a detached CMS signature in DER over a byte array, using a PEM private key and a PEM
 * certificate read from disk, and turns each outcome into a translated message. Both files are
 * read whole, wrapped in read-only memory BIOs, parsed and checked against each other before the
 * content is signed. Every OpenSSL object is held by Owned, so each early return frees what was
 * made so far.
 */
#include "certificates/signature.h"

#include "platform/language.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace certificates {
namespace {

// PEM files are small; anything larger is not one.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

// One deleter for every OpenSSL type used here; overload resolution picks the matching free call.
struct Free {
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

bool ReadSmall(const QString& path, QByteArray* out)
{
    QFile f(path);
    // An empty path, a file that cannot be opened and a file over 1 MiB all count as unreadable.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxPemBytes) return false;
    *out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// No pass phrase is ever asked for (an encrypted key is unreadable here, never a prompt).
int NoPassphrase(char*, int, int, void*)
{
    // Returning 0 bytes makes the PEM reader fail on an encrypted key, so such a key ends as
    // KeyUnreadable.
    return 0;
}

Owned<BIO> Memory(const QByteArray& bytes)
{
    // The BIO reads the QByteArray's own buffer, so the array must outlive it: keyPem and certPem
    // are declared before their BIOs and are therefore destroyed after them.
    return Owned<BIO>(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

} // namespace

SignResult SignDetached(const QByteArray& content, const QString& keyPath, const QString& certificatePath,
                        QByteArray* signature)
{
    signature->clear();
    QByteArray keyPem, certPem;
    if (!ReadSmall(keyPath, &keyPem)) return SignResult::KeyUnreadable;
    if (!ReadSmall(certificatePath, &certPem)) return SignResult::CertificateUnreadable;
    const Owned<BIO> keyBio = Memory(keyPem), certBio = Memory(certPem);
    if (!keyBio || !certBio) return SignResult::SignFailed;
    const Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, NoPassphrase, nullptr));
    const Owned<X509> cert(PEM_read_bio_X509(certBio.get(), nullptr, NoPassphrase, nullptr));
    // Parse failures leave entries on OpenSSL's error queue; clearing it keeps them out of later
    // OpenSSL calls. The key is tested first, so when both fail to parse the result is
    // KeyUnreadable.
    ERR_clear_error();
    if (!key) return SignResult::KeyUnreadable;
    if (!cert) return SignResult::CertificateUnreadable;
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        return SignResult::KeyMismatch;
    }
    const Owned<BIO> data = Memory(content);
    const Owned<CMS_ContentInfo> cms(
        CMS_sign(cert.get(), key.get(), nullptr, data.get(), CMS_DETACHED | CMS_BINARY));
    const Owned<BIO> out(BIO_new(BIO_s_mem()));
    if (!cms || !out || i2d_CMS_bio(out.get(), cms.get()) != 1) {
        ERR_clear_error();
        return SignResult::SignFailed;
    }
    char* bytes = nullptr;
    // The pointer refers into out's buffer, so the bytes are copied into signature before out is
    // freed on return.
    const long n = BIO_get_mem_data(out.get(), &bytes);
    if (n <= 0 || !bytes) return SignResult::SignFailed;
    *signature = QByteArray(bytes, qsizetype(n));
    return SignResult::Ok;
}

QString SignResultText(SignResult result)
{
    switch (result) {
    case SignResult::Ok:
        return platform::Tr(QStringLiteral("подпись создана"));
    case SignResult::KeyUnreadable:
        return platform::Tr(QStringLiteral(
            "закрытый ключ не читается (нет файла, нет доступа, ключ зашифрован или не в формате PEM)"));
    case SignResult::CertificateUnreadable:
        return platform::Tr(
            QStringLiteral("сертификат ключа не читается (нет файла, нет доступа или не в формате PEM)"));
    case SignResult::KeyMismatch:
        return platform::Tr(QStringLiteral("закрытый ключ не соответствует сертификату"));
    case SignResult::SignFailed:
        return platform::Tr(QStringLiteral("подпись не создана"));
    }
    // Reached only for a value outside the enum's five members.
    return platform::Tr(QStringLiteral("неизвестная ошибка подписи"));
}

} // namespace certificates
