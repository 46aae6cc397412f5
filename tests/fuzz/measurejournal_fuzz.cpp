// Arbitrary bytes as a measurement journal file (what a crashed run leaves): read it. Every row
// that reads is written again as the journal writes rows, and the rows written read back as the
// same lines; a journal marked finished reads as closed, keeps its rows and is offered no more.
// Local time is UTC unless TZ says otherwise (the rows carry their own offsets); in a zone whose
// old offsets have seconds (TZ=Europe/Moscow before 1919) a row's time is not written back exactly:
// crashes/measurejournal/offset-with-seconds-TZ-Europe-Moscow.csv.
#include "measure/journal.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>

#include <cstdlib>

using measure::TJournal;

namespace {

const QByteArray kHeader =
    QByteArrayLiteral("time,row,measured,unit,reference,reference unit,relay 1,relay 2\n");

int LineCount(const QByteArray& bytes)
{
    return int(bytes.count('\n')) + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("TZ")) setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString folder = fuzzsupport::ScratchDir();
    static const QString path = folder + QStringLiteral("/measurement-20240501-100001.csv");
    fuzzsupport::WriteFile(path, bytes);

    TJournal::Content content;
    const bool ok = TJournal::Read(path, &content);
    if (ok != bytes.startsWith(kHeader)) fuzzsupport::Violated("a journal is read by its header line");
    if (!ok) return 0;
    if (content.start != QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1)))
        fuzzsupport::Violated("the start is not the file name's");
    if (int(content.rows.size()) + content.unreadLines > LineCount(bytes) - 1)
        fuzzsupport::Violated("more rows and unread lines than lines");

    // the rows as the journal writes them read back as the same lines
    QByteArray rewritten = kHeader;
    for (const measure::JournalRow& r : content.rows) {
        if (!r.time.isValid()) fuzzsupport::Violated("a row without a time");
        rewritten += TJournal::Line(r);
    }
    static const QString copy = folder + QStringLiteral("/measurement-20240501-100002.csv");
    fuzzsupport::WriteFile(copy, rewritten);
    TJournal::Content back;
    if (!TJournal::Read(copy, &back)) fuzzsupport::Violated("rewritten rows are not a journal");
    if (back.rows.size() != content.rows.size() || back.unreadLines != 0)
        fuzzsupport::Violated("rewritten rows do not all read",
                              QStringLiteral("%1 of %2, %3 unread")
                                  .arg(back.rows.size())
                                  .arg(content.rows.size())
                                  .arg(back.unreadLines));
    for (size_t i = 0; i < back.rows.size(); ++i) {
        const QByteArray line = TJournal::Line(back.rows[i]);
        if (line != TJournal::Line(content.rows[i]))
            fuzzsupport::Violated("a rewritten row reads back differently",
                                  fuzzsupport::Escaped(TJournal::Line(content.rows[i])) + QStringLiteral(" -> ") +
                                      fuzzsupport::Escaped(line));
    }
    QFile::remove(copy);

    // marking it finished closes it for good and loses no row
    if (!TJournal::MarkFinished(path, QDateTime(QDate(2024, 5, 1), QTime(18, 0, 0), Qt::UTC)))
        fuzzsupport::Violated("a journal that reads cannot be marked finished");
    TJournal::Content marked;
    if (!TJournal::Read(path, &marked) || !marked.closed)
        fuzzsupport::Violated("a journal marked finished does not read as closed");
    // a line cut by the crash becomes a whole line: it may read as one more row
    if (marked.rows.size() < content.rows.size() || marked.rows.size() > content.rows.size() + 1)
        fuzzsupport::Violated("marking finished changed the rows");
    if (!TJournal::Unfinished(folder).isEmpty())
        fuzzsupport::Violated("a journal marked finished is still offered");
    return 0;
}
