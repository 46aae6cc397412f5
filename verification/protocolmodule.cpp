/*
 * Loads the protocol-making shared library on first use, checks that it exports every entry point
 * and reports the same layout number as the program, and then forwards the program's requests to
 * it. Each public call goes through Load(), which resolves the library once and caches the
 * outcome, so an unusable module returns a fixed code without calling into it. Requests are packed
 * into plain C structs whose strings point into local UTF-8 buffers that live until the module
 * returns. Messages and the "open this file" step come back through the two static callbacks.
 * ProtocolPdfPath picks a free PDF file name beside the protocol.
 */
#include "verification/protocolmodule.h"

#include "platform/language.h"
#include "platform/messageservice.h"
#include "verification/protocolmakerabi.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcMaker, "lorik.reports.maker")

namespace reports {
namespace {

// Callback handed to the module: warning and information kinds map to their own kinds, and any
// other value is shown as an error. A null caption or text is shown as an empty string.
void ShowMessage(void*, int32_t kind, const char* caption, const char* text)
{
    using Kind = platform::MessageService::Kind;
    const Kind k = kind == PROTOCOL_MESSAGE_WARNING       ? Kind::Warning
                   : kind == PROTOCOL_MESSAGE_INFORMATION ? Kind::Information
                                                          : Kind::Error;
    platform::Messages().Show(k, QString::fromUtf8(caption ? caption : ""),
                              QString::fromUtf8(text ? text : ""));
}

// The phrases of the interface's language, for the module's boxes (none for Russian): the texts
// live as long as the object.
class LanguageForModule {
public:
    // Phrases whose translation equals the phrase itself are skipped, so an untranslated interface
    // (Russian) passes a count of zero.
    LanguageForModule() : m_code(platform::LanguageCode().toUtf8())
    {
        for (const QString& p : platform::Phrases()) {
            const QString shown = platform::Tr(p);
            if (shown == p) continue;
            m_texts.push_back(p.toUtf8());
            m_texts.push_back(shown.toUtf8());
        }
        // Pointers are collected only after m_texts stops growing, so a reallocation while filling
        // cannot strand them. The pairs alternate, phrase then translation.
        for (size_t i = 0; i < m_texts.size(); i += 2) {
            m_ru.push_back(m_texts[i].constData());
            m_shown.push_back(m_texts[i + 1].constData());
        }
    }
    // The request only borrows these arrays, so this object must outlive the module call that
    // reads them.
    template <typename Request> void Fill(Request& q) const
    {
        q.language = m_code.constData();
        q.phraseCount = int32_t(m_ru.size());
        q.phrasesRu = m_ru.data();
        q.phrasesShown = m_shown.data();
    }

private:
    QByteArray m_code;
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_ru, m_shown;
};

// The context is the caller's std::function. An empty function or a null path does nothing.
void OpenFile(void* context, const char* path)
{
    const auto* open = static_cast<const std::function<void(const QString&)>*>(context);
    if (open && *open && path) (*open)(QString::fromUtf8(path));
}

} // namespace

// The path is chosen in order: the argument, then the environment variable, then the bare library
// file name.
ProtocolMakerModule::ProtocolMakerModule(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty()) m_path = qEnvironmentVariable("LORIK_PROTOCOL_MAKER");
    if (m_path.isEmpty()) m_path = QString::fromLatin1(kProtocolMakerFile);
}

ProtocolMakerModule::State ProtocolMakerModule::Load()
{
    // Any state other than NotLoaded is final, so a failed load is never retried and its reason is
    // not logged twice.
    if (m_state != State::NotLoaded) return m_state;
    using S = platform::SharedLibrary::Status;
    // once in, the module stays: the office binding inside cannot be unloaded
    switch (m_lib.Load(m_path, true)) {
    case S::Loaded:
        break;
    case S::FileMissing:
        m_state = State::FileMissing;
        break;
    default:
        m_state = State::CannotLoad;
        break;
    }
    if (m_state == State::NotLoaded) {
        QStringList missing;
        // Every name is looked up even after one fails, so the reason lists all missing functions
        // at once.
        auto resolve = [&](const char* name) {
            void* f = m_lib.Resolve(name);
            if (!f) missing << QString::fromLatin1(name);
            return f;
        };
        // The layout function is called only in the else-branch below, where every symbol, this
        // one included, resolved.
        auto abi = reinterpret_cast<ProtocolMakerAbiFn>(resolve("ProtocolMakerAbi"));
        m_suites = resolve("ProtocolOfficeSuites");
        m_make = resolve("ProtocolMake");
        m_shutdown = resolve("ProtocolShutdown");
        m_warmUp = resolve("ProtocolWarmUp");
        m_exportPdf = resolve("ProtocolExportPdf");
        if (!missing.isEmpty()) {
            m_state = State::SymbolMissing;
            m_reason = QStringLiteral("functions missing: ") + missing.join(QStringLiteral(", "));
        } else if (const int got = abi(); got != PROTOCOL_MAKER_ABI) {
            m_state = State::WrongAbi;
            m_reason = QStringLiteral("layout %1, the program has %2").arg(got).arg(PROTOCOL_MAKER_ABI);
        } else {
            m_state = State::Loaded;
        }
    } else {
        m_reason = m_lib.Error();
    }
    // A module that loaded but is unusable keeps no function pointers.
    if (m_state != State::Loaded) {
        m_suites = m_make = m_shutdown = m_warmUp = m_exportPdf = nullptr;
        qCWarning(lcMaker).noquote() << "the protocol maker" << m_lib.Path() << "is not usable:" << m_reason;
    }
    return m_state;
}

int ProtocolMakerModule::OfficeSuites()
{
    if (Load() != State::Loaded) return 0;
    return reinterpret_cast<ProtocolOfficeSuitesFn>(m_suites)();
}

int ProtocolMakerModule::Make(ProtocolData& data, verification::ResultList& results, const Request& r,
                              QString* outputPath)
{
    if (Load() != State::Loaded) return kMakerUnusable;
    const QByteArray dir = r.templateDir.toUtf8(), name = r.templateName.toUtf8(),
                     reports = r.reportsDir.toUtf8(), low = r.rangeLowText.toUtf8(),
                     high = r.rangeHighText.toUtf8();
    std::vector<QByteArray> texts;
    // Reserving both strings per pair up front keeps the vector from reallocating, so np and the
    // pointers stored in amp stay valid.
    texts.reserve(r.amp.size() * 2);
    std::vector<ProtocolAmpField> amp;
    amp.reserve(r.amp.size());
    for (const auto& [n, t] : r.amp) {
        texts.push_back(n.toUtf8());
        const char* np = texts.back().constData();
        texts.push_back(t.toUtf8());
        amp.push_back({np, texts.back().constData()});
    }
    // The module writes the stored protocol's path into this 4096-byte zeroed buffer. Its size
    // goes in outputPathSize.
    std::string out(4096, '\0');
    ProtocolMakeRequest q{};
    // Records how large a request the program filled in, for the module's side.
    q.size = sizeof q;
    q.templateDir = dir.constData();
    q.templateName = name.constData();
    q.reportsDir = reports.constData();
    q.useExcel = r.useExcel ? 1 : 0;
    q.amp = amp.data();
    q.ampCount = int32_t(amp.size());
    q.rangeLowText = low.constData();
    q.rangeHighText = high.constData();
    q.message = &ShowMessage;
    // The module only passes the context back to OpenFile, which does not change the function.
    q.context = const_cast<std::function<void(const QString&)>*>(&r.open);
    q.open = r.open ? &OpenFile : nullptr;
    q.outputPath = out.data();
    q.outputPathSize = int32_t(out.size());
    const LanguageForModule language;
    language.Fill(q);
    const int result = reinterpret_cast<ProtocolMakeFn>(m_make)(&data, &results, &q);
    // Reads up to the first NUL, so an untouched buffer yields an empty path.
    if (outputPath) *outputPath = QString::fromUtf8(out.c_str());
    return result;
}

int ProtocolMakerModule::WarmUp()
{
    if (Load() != State::Loaded) return -1;
    return reinterpret_cast<ProtocolWarmUpFn>(m_warmUp)();
}

int ProtocolMakerModule::ExportPdf(const QString& protocol, const QString& pdf,
                                   const std::function<void(const QString&)>& open)
{
    if (Load() != State::Loaded) return kMakerUnusable;
    const QByteArray in = protocol.toUtf8(), out = pdf.toUtf8();
    ProtocolPdfRequest q{};
    q.size = sizeof q;
    q.protocolPath = in.constData();
    q.pdfPath = out.constData();
    q.context = const_cast<std::function<void(const QString&)>*>(&open);
    q.message = &ShowMessage;
    q.open = open ? &OpenFile : nullptr;
    const LanguageForModule language;
    language.Fill(q);
    return reinterpret_cast<ProtocolExportPdfFn>(m_exportPdf)(&q);
}

void ProtocolMakerModule::Shutdown()
{
    // Does nothing unless Load() succeeded, since m_shutdown is null in every other state.
    if (m_state == State::Loaded) reinterpret_cast<ProtocolShutdownFn>(m_shutdown)();
}

QString ProtocolPdfPath(const QString& protocol, bool calibration, const QString& number,
                        const QDateTime& made)
{
    QString n = number.trimmed();
    // Control characters and each of the listed characters become '_'. For example, the number "
    // 12/3 " becomes "12_3".
    for (QChar& c : n)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    const QString base =
        (calibration ? QStringLiteral("Протокол калибровки") : QStringLiteral("Протокол поверки")) +
        (n.isEmpty() ? QString() : QStringLiteral(" №") + n) + QLatin1Char(' ') +
        made.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QString dir = QFileInfo(protocol).absolutePath() + QLatin1Char('/');
    QString path = dir + base + QStringLiteral(".pdf");
    // Counting starts at 2, so the first clash gives " (2)". The loop keeps going until the name
    // is free on disk.
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = dir + base + QStringLiteral(" (%1).pdf").arg(i);
    return path;
}

ProtocolMakerModule& ProtocolMaker()
{
    // Built on first call with the default path. The same instance is shared for the rest of the
    // program.
    static ProtocolMakerModule module;
    return module;
}

} // namespace reports
