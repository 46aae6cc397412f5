/*
 * Writes a protocol's calibration certificate next to the protocol and, when signing is
 * configured, a detached signature beside it. ReadSigningSettings turns the settings' paths into
 * absolute ones. CertificateBeside::Write builds the XML with WriteDcc, writes it atomically,
 * signs the same bytes with SignDetached and writes the signature. Each failure is shown through
 * the message service. m_reported holds the last signing failure shown, so the same key,
 * certificate and reason are not shown again until a signing succeeds.
 */
#include "certificates/beside.h"

#include "platform/filewrite.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace certificates {
namespace {

// A blank path stays empty, so SigningSettings::Enabled can tell that nothing was configured. A
// relative path is joined to `folder`: "keys/a.pem" with folder "/opt/x" becomes
// "/opt/x/keys/a.pem".
QString Resolve(const QString& path, const QString& folder)
{
    const QString p = path.trimmed();
    if (p.isEmpty() || QFileInfo(p).isAbsolute()) return p;
    return QDir(folder).absoluteFilePath(p);
}

} // namespace

SigningSettings ReadSigningSettings(const platform::IniFile& settings, const QString& folder)
{
    const QString section = QStringLiteral("Certificate");
    SigningSettings s;
    s.keyPath = Resolve(settings.Value(section, QStringLiteral("SigningKey")), folder);
    s.certificatePath = Resolve(settings.Value(section, QStringLiteral("SigningCertificate")), folder);
    return s;
}

QString SignaturePath(const QString& certificatePath)
{
    return certificatePath + QStringLiteral(".p7s");
}

CertificateBeside::Outcome CertificateBeside::Write(const CertificateInput& in, const QString& protocolPath)
{
    Outcome out;
    const QString path = DccPath(protocolPath);
    const QByteArray xml = WriteDcc(in);
    // WriteDcc returns empty bytes when there are no results or the XML writer failed, so no file
    // is created and the Outcome stays empty.
    if (xml.isEmpty()) return out; // nothing to certify
    int error = 0;
    if (!platform::WriteFileAtomically(path, xml, &error)) {
        // A failing write may report no errno, so EIO stands in and writeError is never 0 after a
        // failure.
        out.writeError = error ? error : EIO;
        platform::ShowWriteFailure(path, out.writeError,
                                   platform::Tr(QStringLiteral("Цифровой сертификат калибровки не записан")));
        return out;
    }
    out.certificate = path;
    if (!m_signing.Enabled()) return out;
    QByteArray signature;
    out.sign = SignDetached(xml, m_signing.keyPath, m_signing.certificatePath, &signature);
    if (out.sign != SignResult::Ok) {
        // The text combines the key path, the certificate path and the numeric reason; a warning
        // is shown only when this text differs from the one last shown.
        const QString what = m_signing.keyPath + QLatin1Char('\n') + m_signing.certificatePath +
                             QLatin1Char('\n') + QString::number(int(out.sign));
        if (what != m_reported) {
            m_reported = what;
            platform::Messages().Show(
                platform::MessageService::Kind::Warning, platform::Tr(QStringLiteral("Подпись сертификата")),
                platform::Tr(QStringLiteral("Цифровой сертификат калибровки записан без подписи: %1.\n Ключ: "
                                            "%2\n Сертификат: %3"))
                    .arg(SignResultText(out.sign), m_signing.keyPath, m_signing.certificatePath));
        }
        return out;
    }
    // A successful signing forgets the last failure, so the next failure is shown again even if it
    // repeats an earlier one.
    m_reported.clear();
    const QString sigPath = SignaturePath(path);
    // If the signature cannot be written, out.certificate stays set because the certificate itself
    // is already on disk.
    if (!platform::WriteFileAtomically(sigPath, signature, &error)) {
        out.writeError = error ? error : EIO;
        platform::ShowWriteFailure(sigPath, out.writeError,
                                   platform::Tr(QStringLiteral("Подпись сертификата не записана")));
        return out;
    }
    out.signature = sigPath;
    return out;
}

} // namespace certificates
