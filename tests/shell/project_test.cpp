// Project files and language files over the one component model: what is a component, where its
// values go, and texts whose ids do not depend on what else the window holds.
#include "shell_fixture.h"
#include "tests/support/widgets.h"
#include "platform/ini.h"
#include "sensors/ui/sensorframe.h"
#include "shell/commands.h"
#include "shell/components.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "shell/project.h"
#include "shell/radiogroup.h"
#include "shell/translation.h"
#include "tests/support/scoped_env.h"

#include "platform/messageservice.h"

#include <cerrno>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// A frame with a few kinds of controls and handlers that record the order they run in.
class TFrameProbe : public QFrame {
    Q_OBJECT
public:
    // Builds a probe frame whose child layout tests the component walk. An unnamed container, a
    // spin box inside it created late, tab pages and a control on a page are included. Each
    // handler appends one line to `log`, so a test can read both how many handlers ran and in what
    // order.
    explicit TFrameProbe(QWidget* parent, QStringList* log) : QFrame(parent)
    {
        setObjectName(QStringLiteral("FrameProbe1"));
        // spinB is created in `box` long after edit, yet the expected name list puts se_Second
        // straight after ed_Value. The walk lists a container's children at the container's own
        // place in creation order.
        auto* box = new QWidget(this); // an unnamed container: the walk goes through it
        edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("ed_Value"));
        combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cb_Kind"));
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        check = new QCheckBox(this);
        check->setObjectName(QStringLiteral("cb_Auto"));
        memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("Memo1"));
        group = new TRadioGroup(QStringLiteral("g"), {QStringLiteral("x"), QStringLiteral("y")}, this);
        group->setObjectName(QStringLiteral("rg_Mode"));
        // The round trip expects this field to stay out of the project file and its text to be
        // left as it was on load.
        date = new QLineEdit(this);
        date->setObjectName(QStringLiteral("amp_CD_DATE"));
        spinA = new QSpinBox(this);
        spinA->setObjectName(QStringLiteral("se_First"));
        spinB = new QSpinBox(box);
        spinB->setObjectName(QStringLiteral("se_Second"));
        tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("pc_Modes"));
        // Each page is added with its name as its caption. Both pages are listed right after
        // pc_Modes, before the control placed on the second page.
        for (const char* page : {"ts_One", "ts_Two"}) {
            auto* p = new QWidget;
            p->setObjectName(QString::fromLatin1(page));
            tabs->addTab(p, QString::fromLatin1(page));
        }
        // Sits on the second page. Its section still names only the window and this frame, not
        // pc_Modes or ts_Two.
        onPage = new QLineEdit(tabs->widget(1));
        onPage->setObjectName(QStringLiteral("ed_OnPage"));
        // Logs the edit's text as it is when the handler runs. "combo 2 edit=12.5" after a load
        // therefore shows the edit was loaded before this handler fired.
        connect(combo, &QComboBox::currentIndexChanged, this,
                [log, this](int i) { *log << QStringLiteral("combo %1 edit=%2").arg(i).arg(edit->text()); });
        // Connected to clicked, which setChecked alone does not emit. A "box 1" line after a load
        // means the load ran the click handler itself.
        connect(check, &QCheckBox::clicked, this,
                [log](bool on) { *log << QStringLiteral("box %1").arg(on); });
        connect(group, &TRadioGroup::clicked, this,
                [log](int i) { *log << QStringLiteral("group %1").arg(i); });
    }
    // Children owned through Qt's parent tree. The tests set and read them directly.
    QLineEdit* edit;
    QComboBox* combo;
    QCheckBox* check;
    QPlainTextEdit* memo;
    TRadioGroup* group;
    QLineEdit* date;
    QSpinBox* spinA;
    QSpinBox* spinB;
    QTabWidget* tabs;
    QLineEdit* onPage;
};

// A top-level window of its own.
class TForm_Probe : public QWidget {
    Q_OBJECT
public:
    // The object name alone gives this window its project section, "_Form_KT_".
    TForm_Probe() { setObjectName(QStringLiteral("Form_KT")); }
};

// Each test runs against its own temporary home folder, a Russian desktop, its own simulator
// folder and a recorder that catches every message instead of showing it.
class Projects : public ::testing::Test {
protected:
    Projects() : home("LORIKWS_HOME", homeDir.path().toLocal8Bit()) {}
    // Resets the language so a switch made in one test does not carry into the next.
    ~Projects() override { shelltest::ShellTest<platform::ScopedMessageRecorder>::ResetLanguage(); }
    // The names of the owner's components, in the order OwnedComponents walks them.
    QStringList Names(QObject* owner) const
    {
        QStringList out;
        for (QObject* c : OwnedComponents(owner))
            out << c->objectName();
        return out;
    }
    // Declared before `home` on purpose: members are built in declaration order, and `home`'s
    // initializer reads this folder's path.
    QTemporaryDir homeDir;
    testsupport::ScopedEnv home;
    // The Russian texts the tests expect, such as "повреждён" or "Реле 1:", depend on this desktop
    // language.
    testsupport::ScopedDesktopLanguage russian{"ru_RU.UTF-8"};
    testsupport::ScopedSimDir simDir;
    platform::ScopedMessageRecorder messages;
};

} // namespace

TEST_F(Projects, ComponentsAreNamedAndNeverTheInsidesOfAControl)
{
    TForm_Main w(StartOptions{});
    QStringList log;
    auto* probe = new TFrameProbe(&w, &log);
    const QStringList names = Names(probe);
    // Twelve names and no others: the unnamed box, the frame itself and the spin boxes' inner qt_
    // line edits are absent. The pages follow their tab widget.
    EXPECT_EQ(
        names,
        (QStringList{QStringLiteral("ed_Value"), QStringLiteral("se_Second"), QStringLiteral("cb_Kind"),
                     QStringLiteral("cb_Auto"), QStringLiteral("Memo1"), QStringLiteral("rg_Mode"),
                     QStringLiteral("amp_CD_DATE"), QStringLiteral("se_First"), QStringLiteral("pc_Modes"),
                     QStringLiteral("ts_One"), QStringLiteral("ts_Two"), QStringLiteral("ed_OnPage")}));
    EXPECT_EQ(SectionName(probe->onPage), QStringLiteral("_Form_Main_FrameProbe1_"));
    // other windows are walked on their own, with sections of their own
    QDialog other(&w);
    other.setObjectName(QStringLiteral("Form_Other"));
    EXPECT_FALSE(Names(&w).contains(QStringLiteral("Form_Other")));
}

TEST_F(Projects, RoundTripRunsHandlersInLoadOrderAndKeepsEachSpinBox)
{
    TForm_Main w(StartOptions{});
    QStringList log;
    auto* probe = new TFrameProbe(&w, &log);
    probe->edit->setText(QStringLiteral("12.5"));
    probe->combo->setCurrentIndex(2);
    probe->check->setChecked(true);
    probe->memo->setPlainText(QStringLiteral("one\nдва\nthree"));
    probe->group->SetItemIndex(1, false);
    probe->date->setText(QStringLiteral("01.01.2026"));
    probe->spinA->setValue(7);
    probe->spinB->setValue(42);
    probe->tabs->setCurrentIndex(1);
    const QString path = homeDir.filePath(QStringLiteral("p.aip"));
    // true saves; 0 means success.
    ASSERT_EQ(LoadSaveProject(path, true), 0);

    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    const QString section = QStringLiteral("_Form_Main_FrameProbe1_");
    EXPECT_EQ(ini.Value(section, QStringLiteral("ed_Value")), QStringLiteral("12.5"));
    // The memo is stored one key per line. "два", the second line, lands under Memo1_str1, so the
    // numbering starts at zero.
    EXPECT_EQ(ini.Value(section, QStringLiteral("Memo1_str1")), QStringLiteral("два"));
    EXPECT_EQ(ini.Value(section, QStringLiteral("se_First")), QStringLiteral("7"));
    // The spin box inside the unnamed box still lands in the frame's section.
    EXPECT_EQ(ini.Value(section, QStringLiteral("se_Second")), QStringLiteral("42"));
    // Neither a control's insides, nor the date field, nor the main window's page index is
    // written.
    EXPECT_FALSE(ini.HasKey(section, QStringLiteral("qt_spinbox_lineedit")));
    EXPECT_FALSE(ini.HasKey(section, QStringLiteral("amp_CD_DATE")));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("_Form_Main_"), QStringLiteral("Pages")));
    // A fresh window writes the find-device frame's auto-connect box as checked.
    EXPECT_EQ(ini.Value(QStringLiteral("_Form_Main_FrameFindDevice1_"), QStringLiteral("cbAutoConnect")),
              QStringLiteral("1"));
    // No key in any section may name a Qt-internal child.
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s))
            EXPECT_FALSE(k.startsWith(QLatin1String("qt_"))) << k.toStdString();

    // Every control is moved away from its saved value, so only the load can bring each back. The
    // log is emptied so it holds the load's handlers alone.
    probe->edit->clear();
    probe->combo->setCurrentIndex(0);
    probe->check->setChecked(false);
    probe->memo->setPlainText(QStringLiteral("just one"));
    probe->group->SetItemIndex(0, false);
    probe->date->setText(QStringLiteral("kept"));
    probe->spinA->setValue(0);
    probe->spinB->setValue(0);
    probe->tabs->setCurrentIndex(0);
    log.clear();
    // false loads from the same path.
    ASSERT_EQ(LoadSaveProject(path, false), 0);
    EXPECT_EQ(probe->edit->text(), QStringLiteral("12.5"));
    EXPECT_EQ(probe->combo->currentIndex(), 2);
    EXPECT_TRUE(probe->check->isChecked());
    EXPECT_EQ(probe->memo->toPlainText(), QStringLiteral("one\nдва\nthree"));
    EXPECT_EQ(probe->group->ItemIndex(), 1);
    // Not stored, so the load leaves whatever text is there.
    EXPECT_EQ(probe->date->text(), QStringLiteral("kept"));
    EXPECT_EQ(probe->spinA->value(), 7);
    EXPECT_EQ(probe->spinB->value(), 42);
    EXPECT_EQ(probe->tabs->currentIndex(), 1);
    // handlers ran once each, in load order, after the controls before them were loaded
    EXPECT_EQ(log, (QStringList{QStringLiteral("combo 2 edit=12.5"), QStringLiteral("box 1"),
                                QStringLiteral("group 1")}));

    // a shorter memo leaves no stale lines behind
    probe->memo->setPlainText(QStringLiteral("only"));
    ASSERT_EQ(LoadSaveProject(path, true), 0);
    // Loading into a two-line-shorter memo must give exactly the one saved line.
    probe->memo->setPlainText(QStringLiteral("x"));
    ASSERT_EQ(LoadSaveProject(path, false), 0);
    EXPECT_EQ(probe->memo->toPlainText(), QStringLiteral("only"));
    // a missing file: combo boxes go to their first entry, handlers still run
    log.clear();
    // A file that does not exist still counts as success. The combo box falls back to index 0, and
    // its handler runs with the edit text left from before.
    ASSERT_EQ(LoadSaveProject(homeDir.filePath(QStringLiteral("none.aip")), false), 0);
    EXPECT_EQ(probe->combo->currentIndex(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("combo 0 edit=12.5")));
}

TEST_F(Projects, TheOtherWindowsHaveSectionsOfTheirOwn)
{
    TForm_Main w(StartOptions{});
    TForm_Probe kt; // a top-level window, as the calibrator list editor is
    auto* name = new QLineEdit(&kt);
    name->setObjectName(QStringLiteral("ed_Name"));
    name->setText(QStringLiteral("ТБ-1"));
    // Registers both windows for the walk. The list is set back to the main window alone at the
    // end, because `kt` lives on this test's stack.
    ProgramWindows().assign({&w, &kt});
    const QString path = homeDir.filePath(QStringLiteral("w.aip"));
    ASSERT_EQ(LoadSaveProject(path, true), 0);
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.Value(QStringLiteral("_Form_KT_"), QStringLiteral("ed_Name")), QStringLiteral("ТБ-1"));
    // The second window's section stands alone and does not nest under the main window's name.
    EXPECT_FALSE(ini.HasSection(QStringLiteral("_Form_Main_Form_KT_")));
    ProgramWindows().assign({&w});
}

TEST_F(Projects, AGeneratedLanguageFileReproducesTheInterfaceExactly)
{
    // "save_lng" walks the whole window, Calibration page included; a start without "admin" then
    // removes that page before translating. Page captions once shifted by one, and both relay
    // panels read "Реле 2:".
    const QString name = QStringLiteral("generated_test.lng");
    // Written to the program's folder rather than the temporary home, so the file is removed at
    // the end.
    const QString path = ProgramDir() + QLatin1Char('/') + name;
    platform::IniFile generated;
    {
        TForm_Main full(StartOptions::FromArguments({QStringLiteral("lorikws"), QStringLiteral("admin")}));
        // With true, the window's texts are written into `generated`; this is the file a later
        // start will load.
        TranslateWindow(&full, generated, true);
    }
    ASSERT_TRUE(generated.Save(path));
    platform::IniFile before; // the texts of a started window without a language file
    {
        // Started before the settings name a language file, so these are the untranslated texts to
        // compare against.
        TForm_Main fresh(StartOptions{});
        fresh.DeferredStart();
        TranslateWindow(&fresh, before, true);
    }
    platform::IniFile settings;
    // From here on, a started window loads the generated file named in the settings.
    settings.SetValue(QStringLiteral("Main"), QStringLiteral("LanguageFile"), name);
    ASSERT_TRUE(settings.Save(SettingsPath()));

    // a started, translated window shows every text exactly as the untranslated one
    TForm_Main w(StartOptions{});
    w.DeferredStart();
    QTabWidget* pages = w.PagesWidget();
    // Six pages without "admin". Captions at 1 and 5 and two distinct relay labels show that
    // removing the calibration page did not shift the ids.
    ASSERT_EQ(pages->count(), 6);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("  Конфигурирование  "));
    EXPECT_EQ(pages->tabText(5), QStringLiteral("  Архив   "));
    EXPECT_EQ(w.StatusPanelText(3), QStringLiteral("Реле 1:"));
    EXPECT_EQ(w.StatusPanelText(6), QStringLiteral("Реле 2:"));
    platform::IniFile after;
    TranslateWindow(&w, after, true);
    const QString t = QStringLiteral("Translate");
    // More than 50 ids, so a walk that found almost nothing cannot pass.
    EXPECT_GT(after.Keys(t).size(), 50);
    for (const QString& id : after.Keys(t)) {
        EXPECT_TRUE(generated.HasKey(t, id)) << id.toStdString();
        // the configuration page shows the PC's clock, which may tick between the two windows
        static const QRegularExpression clock(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
        QString a = after.Value(t, id), b = before.Value(t, id);
        // Each clock time is masked in both texts before comparing, so a tick between the two
        // windows does not count.
        a.replace(clock, QStringLiteral("hh:mm:ss"));
        b.replace(clock, QStringLiteral("hh:mm:ss"));
        EXPECT_EQ(a, b) << after.Value(t, id).toStdString();
    }
    QFile::remove(path);
}

TEST_F(Projects, TheMeasurementFiguresAreNoPartOfTheProject)
{
    TForm_Main w(StartOptions{});
    w.DeferredStart();
    auto* page = w.findChild<QWidget*>(QStringLiteral("FrameMesure1"));
    ASSERT_NE(page, nullptr);
    const QStringList names{QStringLiteral("MCurrent"), QStringLiteral("MAverage"), QStringLiteral("MMin"),
                            QStringLiteral("MMax"),     QStringLiteral("MDelta"),   QStringLiteral("MSko")};
    std::vector<QLineEdit*> fields;
    for (const QString& n : names) {
        auto* e = page->findChild<QLineEdit*>(n);
        ASSERT_NE(e, nullptr) << n.toStdString();
        // The same figure in each field, so any of them written to the file would show up.
        e->setText(QStringLiteral("16.35996"));
        fields.push_back(e);
    }
    const QString path = homeDir.filePath(QStringLiteral("p.aip"));
    ASSERT_EQ(LoadSaveProject(path, true), 0);
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // None of the six figures may reach the project file.
    for (QLineEdit* e : fields)
        EXPECT_FALSE(ini.HasKey(SectionName(e), e->objectName())) << e->objectName().toStdString();

    // a project saved earlier holds the figures of a list that is gone: they are not shown
    for (QLineEdit* e : fields) {
        // Writes the figures into the file by hand, as an older project would hold them, then
        // empties the fields for the load.
        ini.SetValue(SectionName(e), e->objectName(), QStringLiteral("16.35996"));
        e->clear();
    }
    ASSERT_TRUE(ini.Save(path));
    ASSERT_EQ(LoadSaveProject(path, false), 0);
    for (QLineEdit* e : fields)
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
}

// Every project saved so far stores the cold junction ("Авто" and the typed temperature) of each
// sensor description; a new description compensates automatically, a loaded one keeps what it
// stored, and a file silent about it leaves the description as it is.
TEST_F(Projects, AStoredColdJunctionIsKeptAndANewDescriptionCompensatesAutomatically)
{
    // The section the sensor frame's controls are read from.
    const QString section = QStringLiteral("_Form_Main_FrameMesure1_FrameSensor1_");
    struct Row {
        const char* name;
        const char* autoKey; // nullptr: the file has no such line
        const char* typed;
        bool autoAfter;
        float junctionAfter;
    } rows[] = {
        {"manual 0 °C", "0", "0", false, 0.0f},
        {"manual 18.5 °C", "0", "18.5", false, 18.5f},
        {"automatic", "1", "0", true, 0.0f},
        {"nothing stored", nullptr, nullptr, true, 0.0f},
    };
    // A fresh window for each row, so one row's load cannot leak into the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TForm_Main w(StartOptions{});
        w.DeferredStart();
        auto* sensor = w.findChild<sensors::TFrameSensor*>(QStringLiteral("FrameSensor1"));
        ASSERT_NE(sensor, nullptr);
        ASSERT_EQ(SectionName(testsupport::Child<QCheckBox>(sensor, "cbIsAutoCompens")), section);
        // Before any load, a new description compensates automatically.
        EXPECT_TRUE(testsupport::Child<QCheckBox>(sensor, "cbIsAutoCompens")->isChecked()) << "a new description";

        platform::IniFile ini;
        // Type index 1 is expected to make the sensor a thermocouple, which the assertion on
        // isThermocouple checks. Only the cold-junction keys a row provides are written.
        ini.SetInt(section, QStringLiteral("cbType"), 1);
        ini.SetInt(section, QStringLiteral("cb_TP"), 1);
        if (r.autoKey) ini.SetValue(section, QStringLiteral("cbIsAutoCompens"), QString::fromUtf8(r.autoKey));
        if (r.typed) ini.SetValue(section, QStringLiteral("ebCompensVal"), QString::fromUtf8(r.typed));
        const QString path = homeDir.filePath(QStringLiteral("cj.aip"));
        ASSERT_TRUE(ini.Save(path));
        ASSERT_EQ(LoadSaveProject(path, false), 0);

        const sensors::SensorSetup& s = sensor->Setup();
        ASSERT_TRUE(s.isThermocouple);
        EXPECT_EQ(testsupport::Child<QCheckBox>(sensor, "cbIsAutoCompens")->isChecked(), r.autoAfter);
        EXPECT_EQ(s.autoColdJunction, r.autoAfter);
        // The typed temperature can be edited only when compensation is manual.
        EXPECT_EQ(testsupport::Child<QLineEdit>(sensor, "ebCompensVal")->isEnabled(), !r.autoAfter);
        // The stored temperature counts only for manual rows; automatic rows do not check it.
        if (!r.autoAfter) {
            EXPECT_EQ(s.coldJunctionTemp, r.junctionAfter);
        }
    }
}

TEST_F(Projects, SaveFailuresAreReportedAndChangeNothing)
{
    const QString blocked = homeDir.filePath(QStringLiteral("no/such/folder/p.aip"));
    // The exact text expected for a write into a folder that does not exist.
    const QString message = platform::WriteFailureText(blocked, ENOENT);
    auto w = std::make_unique<TForm_Main>(StartOptions{});
    w->DeferredStart();
    // Kept to check that a failed save leaves the caption unchanged.
    const QString caption = w->windowTitle();
    struct Row {
        const char* name;
        std::function<void()> act;
    } rows[] = {
        {"save as", [&] { EXPECT_FALSE(w->Commands().SaveProjectAs(blocked)); }},
        {"save as through the dialog",
         [&] {
             // Replaces the file dialog so "save as" receives the blocked path without user input.
             w->Commands().chooseFile = [&](TMainCommands::Dialog) { return blocked; };
             w->Commands().SaveProjectAsDialog();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        messages.Clear();
        row.act();
        // Exactly one message per failure, with nothing else recorded.
        EXPECT_EQ(messages.Texts(), QStringList{message});
        EXPECT_EQ(w->windowTitle(), caption); // no file of that name was written
        EXPECT_TRUE(w->Commands().ProjectName().isEmpty());
        EXPECT_FALSE(QFile::exists(blocked));
    }
    // Save and the close sequence on a project whose folder has gone
    QDir(homeDir.path()).mkpath(QStringLiteral("gone"));
    const QString gone = homeDir.filePath(QStringLiteral("gone/p.aip"));
    // Saves successfully first, so the project has a name, then removes its folder.
    ASSERT_TRUE(w->Commands().SaveProjectAs(gone));
    ASSERT_TRUE(QDir(homeDir.filePath(QStringLiteral("gone"))).removeRecursively());
    messages.Clear();
    // An empty name stands for the user pressing Cancel in the dialog.
    w->Commands().chooseFile = [](TMainCommands::Dialog) { return QString(); };
    w->Commands().SaveProject(); // the file is gone: Save asks for a name, and Cancel changes nothing
    EXPECT_TRUE(messages.Texts().isEmpty());
    // Closing then tries to write the project into the vanished folder. It reports that once, in
    // Russian, naming the path.
    w->CloseSequence();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Невозможно создать файл \n %1 !\nПричина: папка не существует.").arg(gone)});
}

TEST_F(Projects, ADamagedProjectIsKeptAndSaidSoOnce)
{
    // The project a start loads on its own.
    const QString path = DefaultProjectPath();
    // A readable section with one key, followed by lines that do not parse.
    const QByteArray damaged =
        "[_Form_Main_FrameFindDevice1_]\r\ncbAutoConnect=0\r\n\x01\x02garbage without a key\r\n"
        "[_Form_Main_]\r\n\xff\xfe\x00\x00binary";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    {
        auto w = std::make_unique<TForm_Main>(StartOptions{});
        w->DeferredStart();
        // The damage is reported exactly once, and the window is still built.
        EXPECT_EQ(messages.Texts().filter(QStringLiteral("повреждён")).size(), 1);
        EXPECT_FALSE(w->FindFrame() == nullptr);
        w->CloseSequence();
    }
    // The damaged original is kept next to the project with a ".bad" suffix.
    QFile bad(path + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), damaged); // the damaged file, byte for byte
    platform::IniFile saved;
    // The project written on close parses completely and keeps the one value that could be read.
    ASSERT_TRUE(saved.Load(path));
    EXPECT_EQ(saved.UnreadLines(), 0);
    // what did read was loaded and saved again
    EXPECT_EQ(saved.Value(QStringLiteral("_Form_Main_FrameFindDevice1_"), QStringLiteral("cbAutoConnect")),
              QStringLiteral("0"));
    messages.Clear();
    // A second start finds the rewritten file and says nothing about damage.
    auto again = std::make_unique<TForm_Main>(StartOptions{});
    again->DeferredStart();
    EXPECT_TRUE(messages.Texts().filter(QStringLiteral("повреждён")).isEmpty()); // once
}

#include "project_test.moc"
