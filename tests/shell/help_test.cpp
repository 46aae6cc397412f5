// The manual behind "Помощь" and F1: which page and place the desktop is asked to open, in which
// language, and that the built manual holds every place F1 leads to, with a screenshot.
#include "link/ui/findframe.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "sensors/ui/calcframe.h"
#include "shell/commands.h"
#include "shell/components.h"
#include "shell/mainwindow.h"
#include "shell/manual.h"
#include "shell/paths.h"
#include "tests/shell/shell_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace shell;

namespace {

using Help = shelltest::ShellTest<platform::ScopedMessageRecorder>;

const QString kNoHelp = QStringLiteral("Файл справки не найден!");

void WritePage(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
}

// Shows the page `name` of the main window and, on the verification page, its tab `tab`.
void ShowPage(TForm_Main& w, const QString& name, int tab)
{
    QWidget* page = w.findChild<QWidget*>(name);
    ASSERT_NE(page, nullptr) << name.toStdString();
    w.PagesWidget()->setCurrentWidget(page);
    if (tab >= 0) {
        auto* tabs = w.findChild<QWidget*>(QStringLiteral("Frame_Chk1"))->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(tab);
    }
}

} // namespace

// The commands against a manual of the test's own: no manual, one language, a page the other
// language does not have yet, and a laboratory's own topic in the settings.
TEST_F(Help, TheManualOpensInTheInterfaceLanguageAtTheTopic)
{
    QTemporaryDir manual;
    for (const char* page :
         {"ru/index.html", "ru/connection.html", "ru/measure.html", "en/index.html", "en/connection.html"})
        WritePage(manual.path() + QLatin1Char('/') + QString::fromLatin1(page));
    platform::IniFile ini;
    ini.SetValue(QStringLiteral("HelpIDs"), QStringLiteral("NoSuchThing"), QStringLiteral("x.html"));
    ini.SetValue(QStringLiteral("HelpIDs"), QStringLiteral("FrameMesure1"),
                 QStringLiteral("measure.html#measure-journal"));
    ASSERT_TRUE(ini.Save(SettingsPath()));
    auto w = Start();
    w->show();
    QStringList opened;
    w->desktopOpener = [&](const QString& what) { opened << what; };
    TMainCommands& c = w->Commands();

    c.manualRoot = manual.path() + QStringLiteral("/none");
    c.Help();
    EXPECT_TRUE(c.ContextHelp().isEmpty());
    EXPECT_EQ(Count(kNoHelp), 2);
    EXPECT_TRUE(opened.isEmpty());

    c.manualRoot = manual.path();
    const QString ru = manual.path() + QStringLiteral("/ru/"), en = manual.path() + QStringLiteral("/en/");
    c.Help();
    ShowPage(*w, QStringLiteral("Connection"), -1);
    EXPECT_EQ(c.ContextHelp(), ru + QStringLiteral("connection.html#connection"));
    c.SetLanguage(QStringLiteral("en"));
    c.Help();
    EXPECT_EQ(c.ContextHelp(), en + QStringLiteral("connection.html#connection"));
    // the settings' topic before the built-in one; a page English lacks comes from the Russian manual
    ShowPage(*w, QStringLiteral("Measure"), -1);
    EXPECT_EQ(c.ContextHelp(), ru + QStringLiteral("measure.html#measure-journal"));
    // a page neither language has: told, nothing opened
    ShowPage(*w, QStringLiteral("Archive"), -1);
    EXPECT_TRUE(c.ContextHelp().isEmpty());
    EXPECT_EQ(Count(kNoHelp), 3);
    EXPECT_EQ(
        opened,
        (QStringList{ru + QStringLiteral("index.html"), ru + QStringLiteral("connection.html#connection"),
                     en + QStringLiteral("index.html"), en + QStringLiteral("connection.html#connection"),
                     ru + QStringLiteral("measure.html#measure-journal")}));
}

// F1 on every page, every tab of the verification page and the calculator window opens the built
// manual at that page's place; the place exists and its page shows a screenshot that was made.
TEST_F(Help, F1OnEveryPageOpensItsSectionOfTheBuiltManual)
{
    const QString root = QStringLiteral(LORIK_BIN_DIR "/manual");
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/ru/index.html")))
        << "the manual is built with the program (target manual)";
    auto w = Start("admin");
    w->show();
    QStringList opened;
    w->desktopOpener = [&](const QString& what) { opened << what; };
    w->Commands().manualRoot = root;
    struct Row {
        const char* page;
        int tab;
        const char* topic;
    } rows[] = {
        {"Connection", -1, "connection.html#connection"},
        {"Calibration", -1, "calibration.html#calibration"},
        {"Configuration", -1, "configuration.html#configuration"},
        {"Emulation", -1, "emulation.html#emulation"},
        {"Measure", -1, "measure.html#measure"},
        {"TestTab", 0, "verification.html#report-parameters"},
        {"TestTab", 1, "verification.html#verification"},
        {"TestTab", 2, "results.html#results"},
        {"Archive", -1, "archive.html#archive"},
    };
    ASSERT_EQ(w->PagesWidget()->count(), 7);
    // F1 works in every window of the program
    QAction* f1 = nullptr;
    for (QAction* a : w->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_F1)) f1 = a;
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->shortcutContext(), Qt::ApplicationShortcut);
    auto check = [&](const QString& what, const QString& topic) {
        SCOPED_TRACE(what.toStdString());
        opened.clear();
        f1->trigger();
        const QString expected = root + QStringLiteral("/ru/") + topic;
        ASSERT_EQ(opened.join(QLatin1Char(' ')).toStdString(), expected.toStdString());
        const QString file = root + QStringLiteral("/ru/") + topic.section(QLatin1Char('#'), 0, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(topic.section(QLatin1Char('#'), 1))));
        const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
        const QRegularExpressionMatch m = img.match(html);
        ASSERT_TRUE(m.hasMatch()) << "no screenshot on " << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(file).absolutePath() + QLatin1Char('/') + m.captured(1)))
            << m.captured(1).toStdString();
        // the desktop gets the page and its place, not a file named with '#'
        EXPECT_EQ(DesktopUrl(opened.value(0)).fragment(), topic.section(QLatin1Char('#'), 1));
        EXPECT_TRUE(QFileInfo::exists(DesktopUrl(opened.value(0)).toLocalFile()));
    };
    for (const Row& r : rows) {
        ShowPage(*w, QString::fromLatin1(r.page), r.tab);
        check(QString::fromLatin1(r.page) + QString::number(r.tab), QString::fromLatin1(r.topic));
    }
    // a window of its own counts while it is the active one
    sensors::TFormHelpCalcTCTP calculator;
    ProgramWindows().push_back(&calculator);
    calculator.show();
    calculator.activateWindow();
    if (QTest::qWaitForWindowActive(&calculator)) {
        opened.clear();
        f1->trigger();
        EXPECT_EQ(opened.join(QLatin1Char(' ')).toStdString(),
                  QString(root + QStringLiteral("/ru/calculator.html#calculator")).toStdString());
    } else {
        ADD_FAILURE() << "the calculator window could not be made the active window";
    }
    std::erase(ProgramWindows(), &calculator);
}

// The connection page on Linux: no driver; the one link opens the manual's connection chapter and
// the no-port hint says what to check.
TEST_F(Help, TheConnectionPagePointsAtThePermissionHelp)
{
    auto w = Start();
    w->show();
    QStringList opened;
    w->desktopOpener = [&](const QString& what) { opened << what; };
    w->Commands().manualRoot = QStringLiteral(LORIK_BIN_DIR "/manual");
    devlink::TFrameFindDevice* find = w->FindFrame();
    EXPECT_FALSE(find->Panel_FTDIcom->isHidden());
    EXPECT_TRUE(find->DriverFTDI->isHidden());
    for (QLabel* l : find->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().contains(QStringLiteral("FTDI")) ||
                     l->text().contains(QStringLiteral("драйвер")))
            << l->objectName().toStdString();
    const QString hint = find->Panel_HelpNoPorts->text();
    for (const char* word : {"кабель", "dialout", "udev", "занят"})
        EXPECT_TRUE(hint.contains(QString::fromUtf8(word))) << word;
    // no port at all: the hint shows
    find->RefreshList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find->TimerUI->isActive(); }, 5000));
    EXPECT_TRUE(find->Panel_HelpNoPorts->isVisible());
    Q_EMIT find->Panel_FTDIcom->linkActivated(QStringLiteral("manual"));
    EXPECT_EQ(opened, QStringList{QStringLiteral(LORIK_BIN_DIR "/manual/ru/connection.html#connection")});
}

// Every topic of the built-in table is a place of the built manual, in every language that has the
// page (a translation keeps the Russian manual's file names and places).
TEST_F(Help, EveryBuiltInTopicIsAPlaceOfTheBuiltManual)
{
    const QDir root(QStringLiteral(LORIK_BIN_DIR "/manual"));
    const QStringList languages = root.entryList({QStringLiteral("??")}, QDir::Dirs);
    ASSERT_TRUE(languages.contains(QStringLiteral("ru")));
    QList<QPair<QString, QString>> topics = DefaultHelpTopics();
    topics.append(
        {QStringLiteral("Panel_FTDIcom"), QString::fromLatin1(devlink::TFrameFindDevice::kConnectionHelp)});
    for (const QString& lang : languages) {
        for (const auto& [component, topic] : topics) {
            SCOPED_TRACE(
                QString(lang + QLatin1Char(' ') + component + QLatin1Char(' ') + topic).toStdString());
            QFile f(root.filePath(lang + QLatin1Char('/') + topic.section(QLatin1Char('#'), 0, 0)));
            if (!f.exists()) {
                EXPECT_NE(lang, QStringLiteral("ru")); // only a translation may lack a page
                continue;
            }
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(f.readAll())
                            .contains(QStringLiteral("id=\"%1\"").arg(topic.section(QLatin1Char('#'), 1))));
        }
    }
}

// What the desktop is given: a web address as it is, a page with a place as the file and its
// fragment, a file whose own name holds '#' whole.
TEST_F(Help, TheDesktopGetsThePageAndItsPlace)
{
    QTemporaryDir dir;
    WritePage(dir.filePath(QStringLiteral("a.html")));
    WritePage(dir.filePath(QStringLiteral("b#1.html")));
    struct Row {
        QString given, file, fragment, url;
    } rows[] = {
        {QStringLiteral("https://example.org/x#y"),
         {},
         QStringLiteral("y"),
         QStringLiteral("https://example.org/x#y")},
        {dir.filePath(QStringLiteral("a.html#measure")),
         dir.filePath(QStringLiteral("a.html")),
         QStringLiteral("measure"),
         {}},
        {dir.filePath(QStringLiteral("b#1.html")), dir.filePath(QStringLiteral("b#1.html")), {}, {}},
        {dir.filePath(QStringLiteral("a.html")), dir.filePath(QStringLiteral("a.html")), {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.given.toStdString());
        const QUrl url = DesktopUrl(r.given);
        EXPECT_EQ(url.fragment().toStdString(), r.fragment.toStdString());
        if (r.url.isEmpty())
            EXPECT_EQ(url.toLocalFile().toStdString(), r.file.toStdString());
        else
            EXPECT_EQ(url.toString().toStdString(), r.url.toStdString());
    }
}
