// The measurement journal: lines, reading back, journals a crash left, journals in use.
#include "measure/journal.h"
#include "platform/appendfile.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace measure;

namespace {

// Returns an empty array when the file cannot be opened, so a missing journal makes the comparison
// fail rather than this helper.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only leaves this helper, so the calling test goes on after a failed
// open and fails later on what it reads.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Only the time, number, reading and reference flag vary between rows. The reading's unit is
// written with a Cyrillic С and the reference's unit with a Latin C, so the two strings never
// compare equal.
JournalRow Row(int n, float measured, bool reference = true)
{
    JournalRow r;
    r.time = QDateTime::currentDateTime();
    r.number = n;
    r.measured = measured;
    r.unit = QStringLiteral("°С");
    r.hasReference = reference;
    r.reference = 100.0051f;
    r.referenceUnit = QStringLiteral("°C");
    r.relay1 = QStringLiteral("разомкнут");
    r.relay2 = QStringLiteral("замкнут");
    return r;
}

// Written first into every journal; tests join it with lines from Line to build the expected file
// byte for byte.
const QByteArray kHeader = "time,row,measured,unit,reference,reference unit,relay 1,relay 2\n";

} // namespace

TEST(Journal, LinesReadBackAsWritten)
{
    const JournalRow r = Row(7, 100.01234f);
    const QByteArray line = TJournal::Line(r);
    // Everything from the first comma on is fixed for a given row, while the time before it
    // depends on the clock, so the two parts are checked apart.
    const QByteArray rest = line.mid(line.indexOf(','));
    // Field order is row, reading, unit, reference, reference unit, relay 1, relay 2; the numbers
    // are written with a dot, 100.01234 and 100.0051.
    EXPECT_EQ(rest, QString::fromUtf8(",7,100.01234,°С,100.0051,°C,разомкнут,замкнут\n").toUtf8());
    const QString time = QString::fromLatin1(line.left(line.indexOf(',')));
    // The time must be to the second with a numeric offset, as in 2024-05-01T10:00:00+03:00; a
    // trailing Z would not match.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
            .match(time)
            .hasMatch())
        << time.toStdString();
    // Reading the text back must give the same second, so the written offset agrees with the local
    // time.
    EXPECT_EQ(QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch(), r.time.toSecsSinceEpoch());
    // a failed reading and no reference: empty fields; a unit with a comma is quoted
    JournalRow missing = Row(8, NAN, false);
    missing.unit = QStringLiteral("a,b");
    // A NaN reading and a missing reference each give an empty field, and "a,b" is quoted so its
    // comma does not split it; the reference unit is written even without a reference.
    EXPECT_TRUE(TJournal::Line(missing).contains(QByteArray(",8,,\"a,b\",,°C,")));

    QTemporaryDir dir;
    const QString folder = TJournal::FolderIn(dir.path());
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("20240501-100000"), QStringLiteral("yyyyMMdd-HHmmss"));
    TJournal j;
    // Start is expected to create the folder, which does not exist yet in the temporary directory.
    ASSERT_TRUE(j.Start(folder, start));
    // The name is built from the start time as measurement-yyyyMMdd-HHmmss.csv.
    EXPECT_EQ(QFileInfo(j.Path()).fileName(), QStringLiteral("measurement-20240501-100000.csv"));
    EXPECT_TRUE(QFile::exists(j.Path() + QStringLiteral(".lock")));
    EXPECT_TRUE(TJournal::Unfinished(folder).isEmpty()); // in use by this run
    ASSERT_TRUE(j.Append(r));
    ASSERT_TRUE(j.Append(missing));
    // Both lines are on disk before Finish, so a run cut short keeps every row it appended.
    EXPECT_EQ(ReadAll(j.Path()), kHeader + line + TJournal::Line(missing)); // on disk line by line
    // Finish adds the closing line and removes the lock, and every later check relies on both.
    j.Finish(start.addSecs(2));
    EXPECT_FALSE(QFile::exists(j.Path() + QStringLiteral(".lock")));

    TJournal::Content c;
    ASSERT_TRUE(TJournal::Read(j.Path(), &c));
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.start, start);
    // unreadLines counts lines Read could not parse; nothing is lost in a normal run.
    EXPECT_EQ(c.unreadLines, 0);
    ASSERT_EQ(c.rows.size(), 2u);
    // Exact float equality holds because the written text gives back the same float.
    EXPECT_EQ(c.rows[0].measured, 100.01234f);
    EXPECT_EQ(c.rows[0].reference, 100.0051f);
    EXPECT_EQ(c.rows[0].relay2, QStringLiteral("замкнут"));
    EXPECT_TRUE(std::isnan(c.rows[1].measured));
    EXPECT_FALSE(c.rows[1].hasReference);
    EXPECT_EQ(c.rows[1].unit, QStringLiteral("a,b"));
    // The closing line ends with the row count, here 2.
    EXPECT_TRUE(ReadAll(j.Path()).endsWith(",2\n"));

    TJournal again; // a second run started in the same second
    ASSERT_TRUE(again.Start(folder, start));
    // The same start second would give the same name, so the second journal gets "-2" and the
    // first is not overwritten.
    EXPECT_EQ(QFileInfo(again.Path()).fileName(), QStringLiteral("measurement-20240501-100000-2.csv"));
    again.Finish(start);
}

TEST(Journal, AJournalACrashLeftIsFoundAndClosedOnce)
{
    QTemporaryDir dir;
    const QString folder = TJournal::FolderIn(dir.path());
    // Created by hand because these files are written directly, not through a TJournal.
    QDir().mkpath(folder);
    const QString crashed = folder + QStringLiteral("/measurement-20240501-100000.csv");
    const QString older = folder + QStringLiteral("/measurement-20240430-090000.csv");
    const QString closed = folder + QStringLiteral("/measurement-20240502-080000.csv");
    // two rows, then a line the power cut short; its lock was left by a process that is gone
    Write(crashed, kHeader + TJournal::Line(Row(1, 100.5f)) + TJournal::Line(Row(2, 100.25f)) +
                       "2024-05-01T10:00:03+03:00,3,10");
    // The lock carries this machine's host name, so its owner is looked for on this machine; since
    // that owner no longer runs, the lock does not hide the journal the way a live run's lock
    // does.
    Write(crashed + QStringLiteral(".lock"),
          "999999999\nlorikws\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // No lock and no closing line, so it is unfinished too.
    Write(older, kHeader + TJournal::Line(Row(1, 1.0f)));
    // A line starting with #end closes a journal, so this one is never listed as unfinished.
    Write(closed, kHeader + TJournal::Line(Row(1, 1.0f)) + "#end,2024-05-02T08:00:01+03:00,1\n");

    // Ordered by the start in the name: 20240501 comes before 20240430.
    EXPECT_EQ(TJournal::Unfinished(folder), (QStringList{crashed, older})); // newest first
    TJournal::Content c;
    ASSERT_TRUE(TJournal::Read(crashed, &c));
    EXPECT_FALSE(c.closed);
    EXPECT_EQ(c.rows.size(), 2u);
    // The cut-short third line is counted as unread, not turned into a row.
    EXPECT_EQ(c.unreadLines, 1);

    const QDateTime now = QDateTime::currentDateTime();
    // MarkFinished closes a journal that no TJournal has open, keeping the rows already in it.
    ASSERT_TRUE(TJournal::MarkFinished(crashed, now));
    ASSERT_TRUE(TJournal::Read(crashed, &c));
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.rows.size(), 2u); // nothing of it lost
    EXPECT_EQ(TJournal::Unfinished(folder), QStringList{older});

    // old journals by their start
    EXPECT_EQ(TJournal::OlderThan(folder, QDateTime(QDate(2024, 6, 1), QTime(7, 0)), 30),
              (QStringList{older, crashed}));
    // With 30 days, at 2024-06-01 07:00 the cut-off is 2024-05-02 07:00, so the journals of 04-30
    // and 05-01 are listed oldest first, whether closed or not, and 05-02 08:00 is not; at
    // 2024-05-02 09:00 nothing started before 2024-04-02 09:00.
    EXPECT_TRUE(TJournal::OlderThan(folder, QDateTime(QDate(2024, 5, 2), QTime(9, 0)), 30).isEmpty());
    // not a journal
    Write(folder + QStringLiteral("/measurement-20240503-080000.csv"), "something else\n");
    // Without the journal's header the file is refused even though its name matches.
    EXPECT_FALSE(TJournal::Read(folder + QStringLiteral("/measurement-20240503-080000.csv"), &c));
}

TEST(Journal, WhatCannotBeWrittenSaysSo)
{
    QTemporaryDir dir;
    // A plain file takes the place of the folder FolderIn names, so the folder cannot be created.
    Write(dir.filePath(QStringLiteral("journal")), "a file where the folder should be");
    TJournal j;
    EXPECT_FALSE(j.Start(TJournal::FolderIn(dir.path()), QDateTime::currentDateTime()));
    // The failure stays recorded, so Append refuses afterwards.
    EXPECT_TRUE(j.Failed());
    EXPECT_FALSE(j.Append(Row(1, 1)));
    j.Finish(QDateTime::currentDateTime()); // harmless

    platform::DurableAppendFile file; // appended, then on the disk
    ASSERT_TRUE(file.Open(dir.filePath(QStringLiteral("lines"))));
    EXPECT_TRUE(file.Append("one\n") && file.Append("two\n"));
    // Sync is expected to put what was appended on the disk before the file is read back.
    EXPECT_TRUE(file.Sync());
    file.Close();
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("lines"))), QByteArray("one\ntwo\n"));

    platform::DurableAppendFile full; // a full disk
    // /dev/full opens normally but every write to it fails with no space left, which shows up on
    // Append and in Error.
    ASSERT_TRUE(full.Open(QStringLiteral("/dev/full")));
    EXPECT_FALSE(full.Append("line\n"));
    EXPECT_FALSE(full.Error().isEmpty());
}

TEST(Journal, AFullDiskLeavesNoEmptyJournalAndSaysWhy)
{
    QString why;
    const QString disk = testsupport::SmallDiskFolder(&why);
    // Skipped, with the helper's reason, where no small disk can be provided.
    if (disk.isEmpty()) GTEST_SKIP() << why.toStdString();
    // The temporary directory lies on the small disk and is removed afterwards.
    QTemporaryDir dir(disk + QStringLiteral("/journal-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString folder = TJournal::FolderIn(dir.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::FullDisk full;
    ASSERT_TRUE(full.Full());
    TJournal journal;
    // Start cannot write the header or the lock with no space left.
    EXPECT_FALSE(journal.Start(folder, QDateTime(QDate(2026, 12, 13), QTime(10, 0))));
    // The error says in Russian that there is no space on the disk.
    EXPECT_EQ(journal.Error(), QStringLiteral("на диске нет места"));
    // Append after a failed Start is refused, just as after a missing folder.
    EXPECT_FALSE(journal.Append(Row(1, 1.5f)));
    // neither the journal nor its lock stays behind
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
}
