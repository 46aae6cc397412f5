// The program on a full and on a read-only disk: every file it had written keeps its content byte
// for byte, each failure is told once with the file and the reason (however many points are added
// meanwhile), and nothing is left beside the files.
#include "platform/filewrite.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "shell/commands.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"
#include "verification/ui/ktframe.h"
#include "verification/results.h"
#include "verification/ui/resultsframe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

using namespace shell;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Files(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

verification::ResultRow Row(float reference)
{
    verification::ResultRow r;
    r.reference = reference;
    r.measured = reference + 0.01f;
    r.error = 0.01f;
    r.tolerance = 0.25f;
    r.pass = 1;
    r.rangeHigh = 100;
    return r;
}

} // namespace

TEST(DiskFaults, EveryFileTheProgramWroteStaysAsItWas)
{
    QString why;
    const QString disk = testsupport::SmallDiskFolder(&why);
    if (disk.isEmpty()) GTEST_SKIP() << why.toStdString();

    struct Case {
        const char* name;
        const char* file; // in the data folder
        std::function<void(TForm_Main&)> write;
        int messages; // boxes expected: one per file that failed, however often
    };
    const Case cases[] = {
        // the close writes the settings and the project: one box each
        {"settings at the close", "lorikws.ini", [](TForm_Main& w) { w.CloseSequence(); }, 2},
        {"project at the close", "default.aip", [](TForm_Main& w) { w.Commands().SaveCurrent(); }, 1},
        {"project saved by the user", "p1.aip",
         [](TForm_Main& w) { w.Commands().SaveProjectAs(DataDir() + QStringLiteral("/p1.aip")); }, 1},
        {"results journal and project on every new point", "results-journal.csv",
         [](TForm_Main&) {
             // three points, each failing to reach the journal and the project: one box per file
             for (int i = 0; i < 3; ++i) {
                 verification::AppendRow(verification::Results(), Row(float(10 * i)));
                 QApplication::processEvents();
             }
         },
         2},
        {"calibrator list", "kt.ini",
         [](TForm_Main& w) {
             auto* kt = w.findChild<verification::TFrame_KT*>();
             kt->List().SetModified(true);
             EXPECT_EQ(kt->SaveList(true), verification::TFrame_KT::SaveOutcome::Failed);
         },
         1},
    };
    for (const int fault : {ENOSPC, EROFS})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(fault == ENOSPC ? "full disk" : "read-only disk");
            QTemporaryDir home(disk + QStringLiteral("/home-XXXXXX"));
            ASSERT_TRUE(home.isValid());
            testsupport::ScopedEnv env("LORIKWS_HOME", home.path().toLocal8Bit());
            testsupport::ScopedDesktopLanguage russian("ru_RU.UTF-8");
            testsupport::ScopedSimDir simDir;
            platform::ScopedMessageRecorder messages;
            auto w = std::make_unique<TForm_Main>(StartOptions::FromArguments({QStringLiteral("lorikws")}));
            w->DeferredStart();
            // what the program wrote before the disk filled up, and the file the case writes
            ASSERT_TRUE(w->Commands().SaveCurrent());
            const QString target = DataDir() + QLatin1Char('/') + QString::fromLatin1(c.file);
            if (!QFile::exists(target)) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("[Old]\r\nkey=" + QByteArray(c.file) + " as it was\r\n");
            }
            const QStringList before = Files(DataDir());
            QHash<QString, QByteArray> contents;
            for (const QString& f : before)
                contents.insert(f, Bytes(DataDir() + QLatin1Char('/') + f));
            messages.Clear();
            {
                std::unique_ptr<testsupport::FullDisk> full;
                std::unique_ptr<testsupport::ReadOnlyDisk> readOnly;
                if (fault == ENOSPC) {
                    full = std::make_unique<testsupport::FullDisk>();
                    ASSERT_TRUE(full->Full());
                } else {
                    readOnly = std::make_unique<testsupport::ReadOnlyDisk>();
                    ASSERT_TRUE(readOnly->ReadOnly());
                }
                c.write(*w);
                QApplication::processEvents();
                // every file the program had written is as it was, and nothing new is beside them
                for (const QString& f : before) {
                    EXPECT_EQ(Bytes(DataDir() + QLatin1Char('/') + f), contents.value(f)) << f.toStdString();
                }
                QStringList after = Files(DataDir());
                EXPECT_EQ(after, before);
                EXPECT_EQ(messages.Texts().size(), c.messages)
                    << messages.Texts().join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(messages.Texts().contains(platform::WriteFailureText(target, fault)) ||
                            messages.Texts().contains(
                                platform::WriteFailureText(target, fault, platform::MessageText(16))))
                    << messages.Texts().join(QLatin1Char('|')).toStdString();
            }
            w->CloseSequence();
            w.reset();
            verification::ClearRows(verification::Results());
        }
}
