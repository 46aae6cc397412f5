/*
 * Collects the settings of one report run in a single shared ReplaceJob: the template and output
 * paths, names of sheets to hide, key/value replacement pairs and per-row value lists, each capped
 * by a k-constant limit. Callers fill it through the Set/Add methods, which return 0 on success
 * and a negative code on rejection (-1 limit, bad path or unknown row, -2 pattern without "%d", -3
 * wrong pair order, -4 allocation failure). Row values fill slot by slot up to the count given to
 * SetPointCount, so that count must be set before rows get values. FreeJob empties everything for
 * the next run.
 */
#include "reports/replacejob.h"

#include "platform/language.h"

#include "platform/cnumber.h"
#include "platform/messageservice.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>
#include <new>

Q_LOGGING_CATEGORY(lcJob, "lorik.reports.job")

namespace reports {
namespace {

// Stores a copy; a copy that cannot be allocated refuses the entry instead of ending the program.
template <typename F> int Guarded(F f)
{
    try {
        f();
        return 0;
    } catch (const std::bad_alloc&) {
        // The user is told here, so callers only see the -4 code.
        platform::Messages().Show(platform::MessageService::Kind::Error,
                                  platform::Tr(QStringLiteral("Ошибка")),
                                  platform::Tr(QStringLiteral("Невозможно выделить память!")));
        // -4 keeps an allocation failure apart from the -1, -2 and -3 rejections of the callers.
        return -4;
    }
}

QString Format(const QString& pattern, int number)
{
    QString out = pattern;
    // Only the first "%d" is replaced: "Sheet%d" with 3 gives "Sheet3", and a second "%d" stays as
    // it is. Every caller checks that the pattern contains "%d" before calling.
    out.replace(out.indexOf(QStringLiteral("%d")), 2, QString::number(number));
    return out;
}

} // namespace

ReplaceJob& Job()
{
    // A function-local static, so the whole program shares one job, created on the first call.
    static ReplaceJob job;
    return job;
}

QString DecimalText(float value, int decimals)
{
    if (!std::isfinite(value)) return QStringLiteral("—"); // a protocol never says "nan"
    // A negative decimals value means six digits after the point.
    return QString::fromStdString(platform::FormatFixed(double(value), decimals < 0 ? 6 : decimals));
}

int ReplaceJob::SetFiles(const QString& templatePath, const QString& outputPath,
                         const QStringList& companions)
{
    // An empty path is rejected before any state changes.
    if (templatePath.isEmpty() || outputPath.isEmpty()) return -1;
    m_template = templatePath;
    // The output is cleared first, so a search that finds no free name leaves no name from an
    // earlier run.
    m_output.clear();
    // A name counts as taken when the file exists, or when a file with the same folder and
    // complete base name exists under any companion extension: "out.xlsx" with companion "pdf" is
    // taken if "out.pdf" exists.
    const auto taken = [&companions](const QString& path) {
        if (QFileInfo::exists(path)) return true;
        const QFileInfo fi(path);
        for (const QString& ext : companions)
            if (QFileInfo::exists(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') +
                                  ext))
                return true;
        return false;
    };
    if (!taken(outputPath)) {
        m_output = outputPath;
        return 0;
    }
    const qsizetype dot = outputPath.lastIndexOf(QLatin1Char('.'));
    // Numbered names need an extension: a path without a dot, or whose last dot lies in a folder
    // name (a '/' follows it), gets -1.
    if (dot < 0 || outputPath.indexOf(QLatin1Char('/'), dot) >= 0) return -1;
    const QString name = outputPath.left(dot), ext = outputPath.mid(dot + 1);
    // For "/r/out.xlsx" this tries "/r/out(1).xlsx", "/r/out(2).xlsx" and so on, and keeps the
    // first free one.
    for (int i = 1; i <= 99998; ++i) {
        const QString candidate = QStringLiteral("%1(%2).%3").arg(name, QString::number(i), ext);
        if (!taken(candidate)) {
            m_output = candidate;
            return 0;
        }
    }
    return 0; // every name taken: the output stays unset and the run reports it
}

int ReplaceJob::AddHiddenSheet(const QString& pattern, int number)
{
    // The pattern is checked before the limit, so a bad pattern gets -2 even when the list is
    // full.
    if (!pattern.contains(QStringLiteral("%d"))) return -2;
    if (m_hidden.size() >= kMaxHiddenSheets) return -1;
    return Guarded([&] { m_hidden << Format(pattern, number); });
}

int ReplaceJob::Add_ReplacePair(const QString& key, const QString& value)
{
    if (int(m_pairs.size()) >= kMaxPairs) return -1;
    for (const ReplacePair& p : m_pairs) {
        // A key may not contain a shorter key that is already stored, so keys go in longest first.
        // Adding "NAME1" after "NAME" gives -3, while "NAME" after "NAME1" passes. Keys of equal
        // length, and duplicates, are not caught here.
        if (key.size() > p.key.size() && key.contains(p.key)) {
            platform::Messages().Show(
                platform::MessageService::Kind::Error, QStringLiteral("  Add_ReplacePair()"),
                platform::Tr(
                    QStringLiteral(" Нужно изменить порядок добавлния!\n Добавляется идентификатор  %1\n"
                                   " Он длинее уже добавленного  %2\n (сначала длинные)"))
                    .arg(key, p.key));
            return -3;
        }
    }
    return Guarded([&] { m_pairs.push_back({key, value}); });
}

int ReplaceJob::AddPairFmt(const QString& pattern, int number, const QString& value)
{
    if (!pattern.contains(QStringLiteral("%d"))) return -2;
    return Add_ReplacePair(Format(pattern, number), value);
}

int ReplaceJob::SetPointCount(int count)
{
    // With a count of 0, AddRowText finds no slot and every row value is refused.
    if (count > kMaxRowValues || count < 0) return -1;
    m_pointCount = count;
    return 0;
}

int ReplaceJob::AddRowKey(const QString& key)
{
    if (int(m_rowKeys.size()) >= kMaxRowKeys) return -1;
    // Each key gets kMaxRowValues null strings; a null string marks a free slot.
    return Guarded([&] { m_rowKeys.push_back({key, std::vector<QString>(kMaxRowValues)}); });
}

int ReplaceJob::AddRowText(const QString& key, const QString& text)
{
    for (RowKey& r : m_rowKeys) {
        // Only the first row with this key is used.
        if (r.key != key) continue;
        // The value goes into the first null slot among the first m_pointCount ones.
        for (int i = 0; i < m_pointCount; ++i)
            if (r.values[size_t(i)].isNull()) {
                // A null text is stored as an empty, non-null string, so its slot still counts as
                // filled.
                return Guarded([&] { r.values[size_t(i)] = text.isNull() ? QStringLiteral("") : text; });
            }
        // The row's slots are all filled.
        return -1;
    }
    return -1;
}

int ReplaceJob::AddRowFloat(const QString& key, float value, int decimals)
{
    return AddRowText(key, DecimalText(value, decimals));
}

void ReplaceJob::FreeJob()
{
    m_template.clear();
    m_output.clear();
    m_hidden.clear();
    m_pairs.clear();
    m_rowKeys.clear();
    m_pointCount = 0;
}

} // namespace reports
