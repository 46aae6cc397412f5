// The interface's language: the desktop's by default, the user's choice from Settings → Language
// kept in the settings file, switched while the program runs, and the shipped English file complete.
#include "shell_fixture.h"
#include "tests/support/window_texts.h"

#include "link/ui/findframe.h"
#include "measure/ui/chartview.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messages.h"
#include "platform/messageservice.h"
#include "platform/serialport.h"
#include "shell/commands.h"
#include "shell/components.h"
#include "shell/paths.h"
#include "shell/translation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

namespace {

using namespace shell;
using Language = shelltest::ShellTest<platform::ScopedMessageRecorder>;

using testsupport::HasCyrillic;
using testsupport::Russian;
using testsupport::WindowTexts;

TEST(DesktopLanguage, FollowsTheLocaleVariablesInTheirOrder)
{
    struct Row {
        const char *all, *messages, *lang, *expected;
    } rows[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, "ru_UA.UTF-8", "ru"},
        {nullptr, nullptr, "ru", "ru"},
        {nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, "de_DE.UTF-8", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, "en"},           // nothing set
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", "ru"}, // the messages' locale before LANG
        {"en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", "en"}, // LC_ALL before both
        {"ru_RU.UTF-8", nullptr, "C", "ru"},
    };
    for (const Row& r : rows) {
        testsupport::ScopedDesktopLanguage clean("");
        std::optional<testsupport::ScopedEnv> all, messages, lang;
        if (r.all) all.emplace("LC_ALL", QByteArray(r.all));
        if (r.messages) messages.emplace("LC_MESSAGES", QByteArray(r.messages));
        if (r.lang) lang.emplace("LANG", QByteArray(r.lang));
        else lang.emplace("LANG");
        const QString row = QStringLiteral("LC_ALL=%1 LC_MESSAGES=%2 LANG=%3")
                                .arg(QString::fromLatin1(r.all), QString::fromLatin1(r.messages),
                                     QString::fromLatin1(r.lang));
        EXPECT_EQ(platform::DesktopLanguage(), QString::fromLatin1(r.expected)) << row.toStdString();
        // a choice the settings file keeps wins; anything else there counts as no choice
        EXPECT_EQ(platform::ChooseLanguage(QStringLiteral("ru")), QStringLiteral("ru")) << row.toStdString();
        EXPECT_EQ(platform::ChooseLanguage(QStringLiteral("en")), QStringLiteral("en")) << row.toStdString();
        EXPECT_EQ(platform::ChooseLanguage(QStringLiteral("de")), QString::fromLatin1(r.expected))
            << row.toStdString();
    }
}

TEST_F(Language, TheDesktopDecidesUntilTheUserChoosesAndTheChoiceIsKept)
{
    {
        testsupport::ScopedDesktopLanguage english("en_US.UTF-8");
        auto w = Start();
        EXPECT_EQ(w->Language(), QStringLiteral("en"));
        EXPECT_EQ(w->PagesWidget()->tabText(0), QStringLiteral("  Connection  "));
        EXPECT_EQ(w->ChosenLanguage(), QString()); // the desktop's, nothing chosen
        w->CloseSequence();
    }
    platform::IniFile ini;
    ini.Load(SettingsPath());
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Main"), QStringLiteral("Language")))
        << "a language nobody chose is not written as a choice";
    {
        auto w = Start(); // the fixture's desktop is Russian
        EXPECT_EQ(w->Language(), QStringLiteral("ru"));
        EXPECT_EQ(w->PagesWidget()->tabText(0), QStringLiteral("  Настройка связи  "));
        // Settings → Language → English
        QAction* english = nullptr;
        for (QAction* a : w->findChild<QMenu*>(QStringLiteral("N_Language"))->actions())
            if (a->text() == QStringLiteral("English")) english = a;
        ASSERT_TRUE(english);
        EXPECT_FALSE(english->isChecked());
        english->trigger();
        EXPECT_TRUE(english->isChecked());
        EXPECT_EQ(w->Language(), QStringLiteral("en"));
        EXPECT_EQ(w->PagesWidget()->tabText(0), QStringLiteral("  Connection  "));
        w->CloseSequence();
    }
    ini.Load(SettingsPath());
    EXPECT_EQ(ini.Value(QStringLiteral("Main"), QStringLiteral("Language")), QStringLiteral("en"));
    {
        auto w = Start(); // a Russian desktop, and the user chose English
        EXPECT_EQ(w->Language(), QStringLiteral("en"));
        EXPECT_EQ(w->findChild<QMenu*>(QStringLiteral("MMSettings"))->title(), QStringLiteral("Settings"));
        EXPECT_EQ(w->findChild<QMenu*>(QStringLiteral("N_Language"))->title(), QStringLiteral("Language"));
        EXPECT_EQ(PrepareLanguage(), QStringLiteral("en")) << "the start before the window reads the same choice";
    }
}

// The texts of every window the program has from its start.
QMap<QString, QString> ProgramTexts()
{
    QMap<QString, QString> out;
    for (QWidget* w : ProgramWindows())
        out.insert(WindowTexts(*w));
    return out;
}

TEST_F(Language, EveryTextOfEveryWindowFollowsAndComesBack)
{
    StartOptions admin;
    admin.admin = true; // the calibration page too
    auto windows = StartWindows(admin);
    TForm_Main* w = &windows->main;
    const QMap<QString, QString> russian = ProgramTexts();
    ASSERT_GT(russian.size(), 300);
    ASSERT_FALSE(Russian(russian).isEmpty());

    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));
    const QMap<QString, QString> english = ProgramTexts();
    const QStringList left = Russian(english);
    EXPECT_TRUE(left.isEmpty()) << "texts left in Russian:\n" << left.join(QLatin1Char('\n')).toStdString();
    for (auto it = english.begin(); it != english.end(); ++it)
        EXPECT_FALSE(it.value().startsWith(QStringLiteral("?-id "))) << it.key().toStdString();
    EXPECT_EQ(w->windowTitle().trimmed(), QStringLiteral("LORIK Workstation"));
    EXPECT_EQ(w->StatusPanelText(3), QStringLiteral("Relay 1:"));

    ASSERT_TRUE(w->SwitchLanguage(platform::kRussian));
    const QMap<QString, QString> back = ProgramTexts();
    for (auto it = russian.begin(); it != russian.end(); ++it)
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(back.size(), russian.size());
}

TEST_F(Language, ValuesShownSinceTheStartAreLeftAlone)
{
    auto w = Start();
    // the link state the window shows follows the language; a text the program put in a caption's
    // place since the start (a value) is not the walk's to change
    w->StatusText(0, w->ListText(QStringLiteral("strConst_Msg"), 3));
    auto* value = w->findChild<QLabel*>(QStringLiteral("StatusPanel6"));
    ASSERT_TRUE(value);
    value->setText(QStringLiteral("12.345"));
    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Not connected"));
    EXPECT_EQ(value->text(), QStringLiteral("12.345"));
    EXPECT_EQ(w->StatusPanelText(3), QStringLiteral("Relay 1:"));
    ASSERT_TRUE(w->SwitchLanguage(platform::kRussian));
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Нет связи"));
    EXPECT_EQ(value->text(), QStringLiteral("12.345"));
    EXPECT_EQ(w->StatusPanelText(3), QStringLiteral("Реле 1:"));
}

TEST_F(Language, MessagesAndPhrasesFollowTheLanguage)
{
    auto w = Start();
    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));
    struct Row {
        int message;
        const char* expected;
    } rows[] = {
        {15, "Cannot access the sensor characteristic library!"},
        {16, "Could not save the program settings!"},
        {9, "The LORIK archive file is damaged!"},
    };
    for (const Row& r : rows) {
        messages.Clear();
        EXPECT_EQ(platform::ErrorMessage(r.message), 0);
        ASSERT_EQ(messages.Entries().size(), 1u);
        EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Error")) << r.message;
        EXPECT_EQ(messages.Entries()[0].text, QString::fromUtf8(r.expected)) << r.message;
    }
    messages.Clear();
    platform::ErrorMessageFmt(18, QStringLiteral("libpolynoms.so"));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Library libpolynoms.so not found!")});
    // a message keeps its lines: the file writes a phrase's line break as "\n"
    EXPECT_EQ(platform::Tr(QStringLiteral("Файл языка не найден:\n %1")), QStringLiteral("Language file not found:\n %1"));
    // no message is left untranslated: a phrase missing from the file would come out Russian
    for (int n = 0; n <= platform::kLastMessage; ++n)
        EXPECT_FALSE(HasCyrillic(platform::MessageText(n))) << n;
    for (const QString& p : platform::Phrases())
        EXPECT_FALSE(HasCyrillic(platform::Tr(p))) << p.toStdString();
    // the link's own message and the help command
    messages.Clear();
    w->Commands().Help();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Help file not found!")});

    ASSERT_TRUE(w->SwitchLanguage(platform::kRussian));
    EXPECT_EQ(platform::MessageText(15), QStringLiteral("Ошибка доступа к библиотеке полиномов!"));
    EXPECT_EQ(platform::Tr(QStringLiteral("Ошибка")), QStringLiteral("Ошибка"));
}

TEST_F(Language, AMissingLanguageFileChangesNothing)
{
    auto w = Start();
    struct Away {
        QString path = LanguageFilePath(QStringLiteral("en.lng"));
        Away() { QFile::rename(path, path + QStringLiteral(".away")); }
        ~Away() { QFile::rename(path + QStringLiteral(".away"), path); }
    };
    bool switched;
    {
        Away away;
        switched = w->SwitchLanguage(platform::kEnglish);
    }
    EXPECT_FALSE(switched);
    EXPECT_EQ(w->Language(), QStringLiteral("ru"));
    EXPECT_EQ(w->PagesWidget()->tabText(0), QStringLiteral("  Настройка связи  "));
    EXPECT_EQ(w->ChosenLanguage(), QString());
}

// The connection page and the link in a running program: a port another program holds, the link's
// state and the relays in the status bar, the connection's own message. The texts the code sets on
// the connection page, in the status bar and on the device pages follow a switch and come back.
TEST_F(Language, TheConnectionAndTheLinkFollowTheLanguage)
{
    sim::VirtualCalibrator held(Bench()), free(Bench());
    ASSERT_EQ(held.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    ASSERT_EQ(free.Start(simDir.Link(QStringLiteral("ttyLORIK1"))), 0);
    platform::TInterface_RS232 holder;
    const int h = holder.OpenPort(QStringLiteral("ttyLORIK0"), 115200, 150, 8, 0, 0);
    ASSERT_NE(h, -1);
    StartOptions admin;
    admin.admin = true; // the calibration page too
    auto windows = StartWindows(admin);
    TForm_Main* w = &windows->main;
    devlink::TFrameFindDevice* find = w->FindFrame();
    QListWidget* list = find->ListBox_Ports;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ttyLORIK0 (занят)"));
    list->setCurrentRow(1);
    find->btnLinkClick();
    ASSERT_TRUE(w->IsConnected());
    w->Session().ShowRelays();
    ASSERT_EQ(w->StatusPanelText(4), QStringLiteral("разомкнут"));

    // what the code sets where the walk does not look: the port list, the status bar, the pages
    const QStringList parts = {QStringLiteral("FrameFindDevice1"), QStringLiteral("StatusPanel"),
                               QStringLiteral("FrameGrad1"), QStringLiteral("FrameSettingsLorik1"),
                               QStringLiteral("FrameArchive1")};
    auto shown = [&] {
        QMap<QString, QString> out;
        const QMap<QString, QString> all = WindowTexts(*w);
        for (auto it = all.begin(); it != all.end(); ++it)
            for (const QString& p : parts)
                if (it.key().contains(p)) out.insert(it.key(), it.value());
        return out;
    };
    const QMap<QString, QString> russian = shown();
    ASSERT_FALSE(Russian(russian).isEmpty());

    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));
    const QMap<QString, QString> english = shown();
    EXPECT_EQ(Russian(english), QStringList());
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ttyLORIK0 (busy)"));
    EXPECT_EQ(w->StatusPanelText(4), QStringLiteral("open"));
    EXPECT_EQ(w->StatusPanelText(7), QStringLiteral("open"));
    // the busy port is still known as busy: it cannot be chosen, and connecting leaves the link alone
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsEnabled);
    list->setCurrentRow(0);
    EXPECT_EQ(list->currentRow(), -1);
    find->btnDisLinkClick();
    ASSERT_FALSE(w->IsConnected());
    find->RefreshList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && !find->Animate_FindPorts->isVisible(); }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ttyLORIK0 (busy)")) << "listed again in English";
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("ttyLORIK1"));
    list->setCurrentRow(1);
    find->btnLinkClick();
    ASSERT_TRUE(w->IsConnected());

    // the link's loss is said in English
    messages.Clear();
    sim::Faults silent;
    silent.noReply = -1;
    free.SetFaults(silent);
    float v = 0;
    EXPECT_NE(w->Link()->ReadRegisterReal(devlink::MeasuredValue, &v), 0);
    EXPECT_FALSE(w->IsConnected());
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Error"));
    EXPECT_FALSE(HasCyrillic(messages.Entries()[0].text)) << messages.Entries()[0].text.toStdString();
    // and so is a connection the silent calibrator does not take
    messages.Clear();
    find->btnLinkClick();
    EXPECT_FALSE(w->IsConnected());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Could not connect to the instrument.")});
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Not connected"));

    ASSERT_TRUE(w->SwitchLanguage(platform::kRussian));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ttyLORIK0 (занят)"));
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Нет связи"));
    holder.ClosePort(h);
}

// The shipped file holds exactly the ids the program generates ("save_lng"): none missing, none
// the program no longer has. scripts/lng_check.py prints the same lists with the texts.
TEST_F(Language, TheEnglishFileHoldsEveryIdTheProgramGenerates)
{
    { auto w = StartWindows(StartOptions::FromArguments({QStringLiteral("lorikws"), QStringLiteral("save_lng")})); }
    platform::IniFile generated, english;
    ASSERT_TRUE(generated.Load(ProgramDir() + QStringLiteral("/soft_generated.lng")));
    ASSERT_TRUE(english.Load(QStringLiteral(LORIK_SOURCE_DIR "/shell/en.lng")));
    const QString section = QStringLiteral("Translate");
    QStringList missing, unknown;
    for (const QString& id : generated.Keys(section))
        if (!english.HasKey(section, id)) missing << id + QLatin1Char('=') + generated.Value(section, id);
    for (const QString& id : english.Keys(section))
        if (!generated.HasKey(section, id)) unknown << id + QLatin1Char('=') + english.Value(section, id);
    EXPECT_TRUE(missing.isEmpty()) << "ids the English file lacks:\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(unknown.isEmpty()) << "ids the program no longer has:\n"
                                   << unknown.join(QLatin1Char('\n')).toStdString();
    // every phrase is among them
    for (const QString& p : platform::Phrases())
        EXPECT_TRUE(generated.HasKey(section, platform::PhraseId(p))) << p.toStdString();
    EXPECT_EQ(english.UnreadLines(), 0);
}

} // namespace
