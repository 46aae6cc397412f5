// Files written whole on a disk that fills up: the old file stays byte for byte, nothing is left
// beside it, the reason is told once per file and cause; the append-only journal file says why too.
#include "platform/appendfile.h"
#include "platform/filewrite.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        const QString disk = testsupport::SmallDiskFolder(&why);
        if (disk.isEmpty()) GTEST_SKIP() << why.toStdString();
        dir = std::make_unique<QTemporaryDir>(disk + QStringLiteral("/t-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
    }
    QString Path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    std::unique_ptr<QTemporaryDir> dir;
};

} // namespace

TEST_F(SmallDisk, AFailedWriteKeepsTheOldFileAndLeavesNothing)
{
    // sizes below, at and above what a buffered writer keeps before it writes
    const QString file = Path("settings.ini");
    const QByteArray old = "[Main]\r\nProjectName=p1\r\n";
    Put(file, old);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    for (const qsizetype size : {qsizetype(10), qsizetype(4096), qsizetype(40000)}) {
        testsupport::FullDisk full;
        ASSERT_TRUE(full.Full());
        int error = 0;
        EXPECT_FALSE(WriteFileAtomically(file, QByteArray(size, 'x'), &error)) << size;
        EXPECT_EQ(error, ENOSPC) << size;
        EXPECT_EQ(Bytes(file), old) << size;
        EXPECT_EQ(Entries(dir->path()), QStringList{QStringLiteral("settings.ini")}) << size;
        // a file that was not there is not there afterwards either
        EXPECT_FALSE(WriteFileAtomically(Path("new.aip"), QByteArray(size, 'y'), &error));
        EXPECT_EQ(Entries(dir->path()), QStringList{QStringLiteral("settings.ini")}) << size;
    }
    // with room again the file is replaced whole and keeps its mode
    int error = -1;
    ASSERT_TRUE(WriteFileAtomically(file, "new", &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Bytes(file), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir->path()), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(SmallDisk, AnIniFileSaveSaysWhy)
{
    const QString file = Path("kt.ini");
    Put(file, "[Transfer]\r\ndev_0=x\r\n");
    IniFile ini;
    ini.Load(file);
    ini.SetValue(QStringLiteral("Transfer"), QStringLiteral("dev_1"), QStringLiteral("y"));
    testsupport::FullDisk full;
    int error = 0;
    EXPECT_FALSE(ini.Save(file, &error));
    EXPECT_EQ(FileErrorText(error), QStringLiteral("на диске нет места"));
    EXPECT_EQ(Bytes(file), QByteArray("[Transfer]\r\ndev_0=x\r\n"));
}

TEST_F(SmallDisk, TheAppendedJournalFailsWithTheReasonAndKeepsWhatItHad)
{
    const QString file = Path("measurement.csv");
    DurableAppendFile f;
    ASSERT_TRUE(f.Open(file));
    ASSERT_TRUE(f.Append("header\n"));
    ASSERT_TRUE(f.Sync());
    {
        testsupport::FullDisk full;
        // the first page of the file has room left: fill it, then the next write has none
        bool failed = false;
        for (int i = 0; i < 4096 && !failed; ++i)
            failed = !f.Append(QByteArray(64, 'r') + '\n');
        EXPECT_TRUE(failed);
        EXPECT_FALSE(f.Append("more\n")); // a failure stays failed
        EXPECT_EQ(f.Error(), QStringLiteral("на диске нет места"));
    }
    f.Close();
    EXPECT_TRUE(Bytes(file).startsWith("header\n"));
}

TEST(FileWrite, WhyInTheUsersWords)
{
    QTemporaryDir dir;
    const QString inAFile = dir.filePath(QStringLiteral("a-file"));
    Put(inAFile, "x");
    int error = 0;
    EXPECT_FALSE(WriteFileAtomically(inAFile + QStringLiteral("/p.aip"), "x", &error));
    EXPECT_EQ(FileErrorText(error), QStringLiteral("папка не существует"));
    EXPECT_EQ(WhyNotWritable(inAFile), ENOTDIR);
    EXPECT_EQ(WhyNotWritable(dir.path()), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a-file")});
    EXPECT_FALSE(WriteFileAtomically(dir.path(), "x", &error)); // a folder in the file's place
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(WriteFailureText(QStringLiteral("/d/p.aip"), ENOSPC),
              QStringLiteral("Невозможно создать файл \n /d/p.aip !\nПричина: на диске нет места."));
    EXPECT_EQ(
        WriteFailureText(QStringLiteral("/d/lorikws.ini"), EROFS, QStringLiteral("Не удалось сохранить.")),
        QStringLiteral("Не удалось сохранить.\n /d/lorikws.ini\nПричина: диск доступен только для чтения."));
}

TEST(FileWrite, ALinkStaysALinkAndItsFileIsReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shared.aip")), link = dir.filePath(QStringLiteral("p1.aip"));
    Put(file, "old");
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Bytes(file), QByteArray("new"));
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("p1.aip"), QStringLiteral("shared.aip")}));
}

TEST(FileWrite, OneMessagePerFileAndCauseUntilTheFileIsWritten)
{
    ScopedMessageRecorder messages;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.aip")), b = dir.filePath(QStringLiteral("b.aip"));
    EXPECT_TRUE(ReportWriteFailure(a, EACCES));
    EXPECT_FALSE(ReportWriteFailure(a, EACCES)); // every further "add to protocol" is quiet
    EXPECT_TRUE(ReportWriteFailure(b, EACCES));  // another file is told
    EXPECT_TRUE(ReportWriteFailure(a, ENOSPC));  // so is another cause
    EXPECT_FALSE(ReportWriteFailure(a, ENOSPC));
    ASSERT_TRUE(WriteFileAtomically(a, "ok")); // written again: a new failure is news
    EXPECT_TRUE(ReportWriteFailure(a, ENOSPC));
    EXPECT_EQ(messages.Texts(), (QStringList{WriteFailureText(a, EACCES), WriteFailureText(b, EACCES),
                                             WriteFailureText(a, ENOSPC), WriteFailureText(a, ENOSPC)}));
}
