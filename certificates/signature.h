// The detached signature of a certificate: CMS (PKCS #7) signed data in DER, made with the
// laboratory's PEM key and certificate, over the certificate's bytes as they are on disk, so that
// `openssl cms -verify -binary -inform DER -in X.xml.p7s -content X.xml` checks it.
#pragma once

#include <QByteArray>
#include <QString>

namespace certificates {

enum class SignResult {
    Ok = 0,
    KeyUnreadable = -1,         ///< the key file is missing, unreadable, encrypted or not a PEM key
    CertificateUnreadable = -2, ///< the certificate file is missing, unreadable or not a PEM certificate
    KeyMismatch = -3,           ///< the key is not the certificate's
    SignFailed = -4,            ///< the signature could not be made
};

/// Signs `content` with the key at `keyPath` and the certificate at `certificatePath`; the DER
/// signature into `*signature`.
[[nodiscard]] SignResult SignDetached(const QByteArray& content, const QString& keyPath,
                                      const QString& certificatePath, QByteArray* signature);

/// The reason in the user's words, in the interface's language.
QString SignResultText(SignResult result);

} // namespace certificates
