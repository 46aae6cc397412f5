// The certificate beside a stored protocol: written whole (a temporary file, then a rename) as
// "<protocol name>.xml" in the protocol's folder, and, where the laboratory named a key and its
// certificate in the settings, signed with a detached CMS signature "<protocol name>.xml.p7s".
// A certificate that cannot be written is reported and the protocol stays as it is; a key that
// cannot be used is reported once (per key, certificate and reason) and the certificate is written
// unsigned.
#pragma once

#include "certificates/dccwriter.h"
#include "certificates/signature.h"

#include <QString>

namespace platform {
class IniFile;
}

namespace certificates {

/// The signing key and certificate (PEM files; both empty: certificates are not signed).
struct SigningSettings {
    QString keyPath;
    QString certificatePath;
    bool Enabled() const { return !keyPath.isEmpty() || !certificatePath.isEmpty(); }
};

/// Reads section "Certificate" of the settings file (keys SigningKey and SigningCertificate,
/// maintained by hand); a relative path is taken from `folder` (the settings file's).
SigningSettings ReadSigningSettings(const platform::IniFile& settings, const QString& folder);

/// The signature file of a certificate: "<certificate>.p7s".
QString SignaturePath(const QString& certificatePath);

class CertificateBeside {
public:
    explicit CertificateBeside(SigningSettings signing = {}) : m_signing(std::move(signing)) {}
    void SetSigning(SigningSettings signing) { m_signing = std::move(signing); }

    struct Outcome {
        QString certificate; ///< the certificate written ("" when none was)
        QString signature;   ///< the signature written ("" when none was)
        int writeError = 0;  ///< errno of a failed write (certificate or signature)
        SignResult sign = SignResult::Ok;
    };
    /// Writes the certificate of the protocol stored at `protocolPath`, then its signature.
    /// Failures are shown through the program's message service.
    Outcome Write(const CertificateInput& in, const QString& protocolPath);

private:
    SigningSettings m_signing;
    QString m_reported; ///< the signing failure last shown (key, certificate, reason)
};

} // namespace certificates
