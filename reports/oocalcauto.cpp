/*
 * Fills a spreadsheet template through the shared office session and turns a stored protocol into
 * a PDF. RunJob copies the template to the output path, opens the copy under the fill time limit,
 * and hides, fills, renames and replaces text on each sheet. It then stores and closes the copy
 * and hands it to the desktop. ExportPdf opens a protocol read-only, exports it to a hidden
 * ".part" file beside the target and renames that file over the target. Both methods leave their
 * result in m_lastError and any file detail in m_detail, which ErrorText and LastErrorDetail
 * report.
 */
#include "reports/oocalcauto.h"

#include "office/desktop.h"
#include "office/office.h"
#include "platform/filewrite.h"
#include "platform/language.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCalc, "lorik.reports.calc")

namespace reports {

QString OOCalcAuto::ErrorText(int code)
{
    // The array order defines the codes: code -1 is kTexts[0] and -19 is kTexts[18], so inserting
    // or moving an entry shifts every message after it.
    static const char* const kTexts[] = {
        platform::Phrase("Не указано имя файла"),
        platform::Phrase("Нет доступа к серверу автоматизации"),
        platform::Phrase("Нет доступа к приложению автоматизации"),
        platform::Phrase("Нет доступа к экземпляру автоматизации"),
        platform::Phrase("Невозможно открыть файл"),
        platform::Phrase("Нет доступа к диспетчеру автоматизации"),
        platform::Phrase("Нет доступа к листам"),
        platform::Phrase("Нет доступа к контроллеру автоматизации"),
        platform::Phrase("Нет доступа к фрейму"),
        platform::Phrase("Нет доступа к окну автоматизации"),
        platform::Phrase("Нет доступа к листу"),
        platform::Phrase("Невозможно переименовать лист"),
        platform::Phrase("Нет доступа к ячейкам"),
        platform::Phrase("Нет доступа к ячейке"),
        platform::Phrase("Файл шаблона не указан"),
        platform::Phrase("Файл шаблона не существует"),
        platform::Phrase("Неверное имя файла шаблона"),
        platform::Phrase("Неверное имя файла протокола"),
        platform::Phrase("Невозможно создать файл протокола"),
    };
    // For example, code -5 gives index 4; zero, positive codes and codes below -19 all give "n/a".
    if (code <= -1 && code >= -19) return platform::Tr(QString::fromUtf8(kTexts[-code - 1]));
    return QStringLiteral("n/a");
}

OfficeSuites DetectOfficeSuites()
{
    OfficeSuites s;
    s.libreOffice = office::Session::Installed();
    return s;
}

int OOCalcAuto::RunJob(const ReplaceJob& job)
{
    m_detail.clear();
    // Each early return goes through fail, so LastError always equals the value just returned.
    auto fail = [this](int code) { return m_lastError = code; };
    // The detail is the path, followed by the reason only when FileErrorText gives a non-empty
    // one.
    auto unwritable = [this](const QString& path, int error) {
        m_detail = QStringLiteral(" ") + path;
        const QString why = platform::FileErrorText(error);
        if (!why.isEmpty()) m_detail += platform::Tr(QStringLiteral("\nПричина: ")) + why + QLatin1Char('.');
    };
    // 1. copy the template to the output file
    if (job.TemplatePath().isEmpty()) return fail(-15);
    if (!QFileInfo(job.TemplatePath()).isFile()) return fail(-16);
    if (job.OutputPath().isEmpty()) return fail(-18);
    const QString output = job.OutputPath();
    // Any previous file at the output path is removed before the copy is written.
    if (QFileInfo::exists(output)) QFile::remove(output);
    {
        QFile in(job.TemplatePath());
        if (!in.open(QIODevice::ReadOnly)) return fail(-16);
        int error = 0;
        if (!platform::WriteFileAtomically(output, in.readAll(), &error)) {
            unwritable(output, error);
            return fail(-19);
        }
    }
    QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // the copy is not a protocol until it is filled and stored
    auto discard = [&](int code) {
        QFile::remove(output);
        return fail(code);
    };

    // 2. connect, within the fill limit
    if (m_excel) return discard(-2);
    office::Session& session = office::Session::Shared();
    // The limit covers every later step; a step that fails after it expired reports -2 instead of
    // its own code.
    office::TimeLimit limit(session, session.Limits().fillMs);
    const int started = session.Start();
    // A failed Start returns its own code unchanged.
    if (started != office::StartOk) return discard(started);

    // 3. open the copy
    office::Document doc(session);
    if (!doc.Open(output)) return discard(limit.Expired() ? -2 : -5);
    if (doc.SheetCount() <= 0) return discard(limit.Expired() ? -2 : -7);

    // 4. sheet by sheet; later failures are skipped
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(job.Pairs().size());
    for (const ReplacePair& p : job.Pairs())
        pairs.emplace_back(p.key, p.value);
    // Once the limit expires, the remaining sheets are left untouched and the later Expired check
    // discards the file.
    for (int i = 0; i < doc.SheetCount() && !limit.Expired(); ++i) {
        const QString name = doc.SheetName(i);
        // A hidden sheet is neither filled, renamed nor searched for placeholders.
        if (job.HiddenSheets().contains(name)) {
            doc.HideSheet(i);
            continue;
        }
        int column = 0, row = 0;
        if (doc.Find(i, QStringLiteral("&LST_F"), &column, &row)) {
            doc.SetText(i, column, row, QString());
            // one row per point: the marker row is copied (its styles, borders and formulas), so
            // it ends up as the last row of the table
            const int n = job.PointCount();
            // For example, with n = 3 the marker row is repeated twice, giving three table rows
            // that start at the marker row.
            if (n > 1) doc.RepeatRow(i, row, n - 1);
            for (const RowKey& key : job.RowKeys()) {
                int kc = 0, kr = 0;
                if (!doc.Find(i, key.key, &kc, &kr)) continue;
                QStringList values;
                for (int p = 0; p < n; ++p)
                    values << key.values[size_t(p)];
                doc.WriteTextColumn(i, kc, row, values);
            }
        }
        for (const ReplacePair& p : job.Pairs())
            if (name == p.key) doc.RenameSheet(i, p.value);
        doc.ReplaceTexts(i, pairs);
        doc.FitRowHeights(i); // a text of several lines (an address) shows every line
    }
    // the footers name the protocol
    if (!limit.Expired()) doc.ReplaceInPageTexts(pairs);

    // 5. the first sheet in front; stored in the template's format; closed
    doc.SelectSheet(0);
    // Storing is attempted only while time remains; Close runs in every case.
    const bool stored = !limit.Expired() && doc.Store();
    doc.Close();
    if (limit.Expired()) return discard(-2);
    if (!stored) {
        qCWarning(lcCalc) << "the filled protocol could not be stored to" << output;
        // discard sets -19 and removes the file; unwritable then fills the detail with the reason
        // derived from the output folder.
        discard(-19);
        unwritable(output, platform::WhyNotWritable(QFileInfo(output).absolutePath()));
        return m_lastError;
    }
    // 6. the user's own office shows it
    office::Desktop().Open(output);
    return m_lastError = 0;
}

int OOCalcAuto::ExportPdf(const QString& protocol, const QString& pdf)
{
    m_detail.clear();
    auto fail = [this](int code) { return m_lastError = code; };
    if (protocol.isEmpty() || pdf.isEmpty()) return fail(-1);
    // A missing protocol gives -5, with its path in the detail.
    if (!QFileInfo(protocol).isFile()) {
        m_detail = QStringLiteral(" ") + protocol;
        return fail(-5);
    }
    if (m_excel) return fail(-2);
    office::Session& session = office::Session::Shared();
    office::TimeLimit limit(session, session.Limits().exportMs);
    const int started = session.Start();
    if (started != office::StartOk) return fail(started);
    office::Document doc(session);
    if (!doc.OpenReadOnly(protocol)) {
        if (limit.Expired()) return fail(-2);
        m_detail = QStringLiteral(" ") + protocol;
        return fail(-5);
    }
    // written beside its final name and renamed over it: a reader never sees half a PDF
    const QFileInfo target(pdf);
    // For example, "/out/a.pdf" gives "/out/.a.pdf.part".
    const QString part = target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    const bool exported = !limit.Expired() && doc.ExportPdf(part);
    doc.Close();
    if (limit.Expired()) {
        QFile::remove(part);
        return fail(-2);
    }
    if (exported) {
        // QFile::rename does not overwrite an existing file, so the old PDF is removed first.
        QFile::remove(pdf);
        if (QFile::rename(part, pdf)) {
            office::Desktop().Open(pdf);
            return m_lastError = 0;
        }
    }
    // This point is reached when either the export or the rename failed; the partial file is
    // removed in both cases.
    QFile::remove(part);
    qCWarning(lcCalc) << "the PDF of" << protocol << "could not be written to" << pdf;
    m_detail = QStringLiteral(" ") + pdf;
    const QString why = platform::FileErrorText(platform::WhyNotWritable(target.absolutePath()));
    if (!why.isEmpty()) m_detail += platform::Tr(QStringLiteral("\nПричина: ")) + why + QLatin1Char('.');
    return fail(-19);
}

} // namespace reports
