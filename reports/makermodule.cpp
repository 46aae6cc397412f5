// libprotocolmaker.so: the protocol maker with the office binding, behind the plain C entry points
// of verification/protocolmakerabi.h.
#include "office/desktop.h"
#include "office/office.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "reports/oocalcauto.h"
#include "reports/protocolmaker.h"
#include "verification/protocolmakerabi.h"

#include <QLoggingCategory>

#include <cstring>
#include <exception>
#include <vector>

// extern "C" keeps the names unmangled for lookup by name, and default visibility keeps them
// exported even when the library hides its other symbols.
#define MAKER_EXPORT extern "C" __attribute__((visibility("default")))

Q_LOGGING_CATEGORY(lcMakerModule, "lorik.reports.module")

namespace {

// A null pointer becomes a null QString, so optional request fields read as empty.
QString Utf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The program's message service, for the length of one call: the module's own would only log.
class ForwardedMessages : public platform::MessageService {
public:
    ForwardedMessages(void* context, void (*message)(void*, int32_t, const char*, const char*))
        : m_context(context), m_message(message)
    {
        // The service is installed for the object's lifetime; the destructor sets it back to null.
        platform::SetMessageService(this);
    }
    ~ForwardedMessages() override { platform::SetMessageService(nullptr); }
    void Show(Kind kind, const QString& caption, const QString& text) override
    {
        // Any kind other than Warning or Information is forwarded as an error.
        const int32_t k = kind == Kind::Warning       ? PROTOCOL_MESSAGE_WARNING
                          : kind == Kind::Information ? PROTOCOL_MESSAGE_INFORMATION
                                                      : PROTOCOL_MESSAGE_ERROR;
        if (m_message) m_message(m_context, k, caption.toUtf8().constData(), text.toUtf8().constData());
    }
    bool Ask(const QString& caption, const QString& text) override
    {
        // A question cannot cross the C boundary, so it is logged and answered "no".
        qCWarning(lcMakerModule) << "a question the maker cannot ask:" << caption << text;
        return false;
    }

private:
    void* m_context;
    void (*m_message)(void*, int32_t, const char*, const char*);
};

// The program's language, for the length of one call: the module's boxes speak it.
class ForwardedLanguage {
public:
    template <typename Request> explicit ForwardedLanguage(const Request& r)
    {
        // Without both phrase tables nothing is installed, m_set stays false and the destructor
        // leaves the language alone.
        if (r.phraseCount <= 0 || !r.phrasesRu || !r.phrasesShown) return;
        platform::IniFile file;
        for (int32_t i = 0; i < r.phraseCount; ++i) {
            if (!r.phrasesRu[i] || !r.phrasesShown[i]) continue;
            // a language file's way of writing a phrase: one line, "\\n" for a line break
            QString text = Utf8(r.phrasesShown[i]);
            // Backslashes are doubled before newlines are rewritten, so the backslash added for
            // "\n" is not doubled itself: a shown "a\b" followed by a line break becomes "a\\b\n"
            // with a literal backslash and n.
            text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            // Each phrase is stored in section Translate under the id PhraseId derives from its
            // Russian text.
            file.SetValue(QStringLiteral("Translate"), platform::PhraseId(Utf8(r.phrasesRu[i])), text);
        }
        // A request that names no language gets English.
        platform::SetLanguage(r.language ? Utf8(r.language) : platform::kEnglish, &file);
        m_set = true;
    }
    ~ForwardedLanguage()
    {
        if (m_set) platform::SetLanguage(platform::kRussian, nullptr);
    }
    ForwardedLanguage(const ForwardedLanguage&) = delete;
    ForwardedLanguage& operator=(const ForwardedLanguage&) = delete;

private:
    bool m_set = false;
};

// The program's desktop, for the length of one call.
class ForwardedDesktop : public office::DesktopOpener {
public:
    ForwardedDesktop(void* context, void (*open)(void*, const char*)) : m_context(context), m_open(open)
    {
        // Installed only with a callback, so Open never calls a null m_open.
        if (m_open) office::SetDesktopOpener(this);
    }
    ~ForwardedDesktop() override
    {
        if (m_open) office::SetDesktopOpener(nullptr);
    }
    bool Open(const QString& path) override
    {
        m_open(m_context, path.toUtf8().constData());
        // The callback returns nothing, so the open is always reported as done.
        return true;
    }

private:
    void* m_context;
    void (*m_open)(void*, const char*);
};

} // namespace

MAKER_EXPORT int32_t ProtocolMakerAbi(void)
{
    return PROTOCOL_MAKER_ABI;
}

MAKER_EXPORT int32_t ProtocolOfficeSuites(void)
{
    const reports::OfficeSuites s = reports::DetectOfficeSuites();
    return (s.libreOffice ? PROTOCOL_SUITE_LIBREOFFICE : 0) | (s.excel ? PROTOCOL_SUITE_EXCEL : 0);
}

MAKER_EXPORT int32_t ProtocolMake(void* data, void* results, const ProtocolMakeRequest* request)
{
    // A request whose size field differs from this module's struct size is refused before any
    // other field is read.
    if (!data || !results || !request || request->size != int32_t(sizeof(ProtocolMakeRequest)))
        return PROTOCOL_MAKE_BAD_REQUEST;
    const ProtocolMakeRequest& r = *request;
    // The output path is emptied first so that a caller sees "" on every failure, including the
    // exception path.
    if (r.outputPath && r.outputPathSize > 0) r.outputPath[0] = '\0';
    // Built outside the try so it outlives the catch block, where Tr still uses the forwarded
    // phrases.
    const ForwardedLanguage language(r);
    try {
        ForwardedMessages messages(r.context, r.message);
        ForwardedDesktop desktop(r.context, r.open);
        std::vector<reports::AmpField> amp;
        for (int32_t i = 0; r.amp && i < r.ampCount; ++i)
            amp.push_back({Utf8(r.amp[i].name), Utf8(r.amp[i].text)});
        // data and results must point to a ProtocolData and a ResultList; they are cast without
        // any check.
        reports::TExcel_BCB maker(*static_cast<reports::ProtocolData*>(data),
                                  *static_cast<verification::ResultList*>(results), reports::Job(),
                                  Utf8(r.reportsDir));
        const int result = maker.MakeProtocol(Utf8(r.templateDir), Utf8(r.templateName), r.useExcel != 0, amp,
                                              Utf8(r.rangeLowText), Utf8(r.rangeHighText));
        if (r.outputPath && r.outputPathSize > 0) {
            const QByteArray out = maker.OutputPath().toUtf8();
            // The copy is truncated to leave room for the terminator: with outputPathSize 8 and a
            // 10-byte path, n is 7 and seven bytes plus '\0' are written.
            const size_t n = std::min(size_t(out.size()), size_t(r.outputPathSize - 1));
            std::memcpy(r.outputPath, out.constData(), n);
            r.outputPath[n] = '\0';
        }
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcMakerModule) << "the protocol run failed:" << e.what();
        if (r.message)
            r.message(r.context, PROTOCOL_MESSAGE_ERROR,
                      platform::Tr(QStringLiteral("Ошибка создания протокола")).toUtf8().constData(),
                      reports::OOCalcAuto::ErrorText(-2).toUtf8().constData());
        return -2;
    }
}

MAKER_EXPORT int32_t ProtocolWarmUp(void)
{
    try {
        // The warm-up result is passed through as is; an exception turns into -1.
        return office::Session::Shared().WarmUp();
    } catch (const std::exception& e) {
        qCWarning(lcMakerModule) << "the office could not be brought up:" << e.what();
        return -1;
    }
}

MAKER_EXPORT int32_t ProtocolExportPdf(const ProtocolPdfRequest* request)
{
    if (!request || request->size != int32_t(sizeof(ProtocolPdfRequest))) return PROTOCOL_MAKE_BAD_REQUEST;
    const ProtocolPdfRequest& r = *request;
    const ForwardedLanguage language(r);
    const QString caption = platform::Tr(QStringLiteral("Ошибка создания PDF"));
    try {
        ForwardedMessages messages(r.context, r.message);
        ForwardedDesktop desktop(r.context, r.open);
        reports::OOCalcAuto calc(false);
        const int result = calc.ExportPdf(Utf8(r.protocolPath), Utf8(r.pdfPath));
        // A nonzero result is shown through the forwarded service installed above, so it reaches
        // the caller's callback, with any error detail on a line of its own.
        if (result != 0) {
            QString text = reports::OOCalcAuto::ErrorText(result);
            if (!calc.LastErrorDetail().isEmpty()) text += QStringLiteral("\n") + calc.LastErrorDetail();
            platform::Messages().Show(platform::MessageService::Kind::Error, caption, text);
        }
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcMakerModule) << "the PDF run failed:" << e.what();
        if (r.message)
            r.message(r.context, PROTOCOL_MESSAGE_ERROR, caption.toUtf8().constData(),
                      reports::OOCalcAuto::ErrorText(-2).toUtf8().constData());
        return -2;
    }
}

MAKER_EXPORT void ProtocolShutdown(void)
{
    office::ShutdownOffice();
}
