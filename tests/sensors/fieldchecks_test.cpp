// Numeric fields and required-field checks on real widgets (offscreen).
#include "platform/delay.h"
#include "platform/messageservice.h"
#include "sensors/ui/fieldchecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace sensors;

namespace {
// Builds a fresh field with the filter installed, puts the caret at the given position, sends each
// character of keys as its own KeyPress and returns the text that results. Each call owns its
// field, so no row can leak text or caret into the next.
QString Type(const QString& start, int caret, const QString& keys)
{
    QLineEdit e(start);
    InstallNumericKeyFilter(&e);
    e.setCursorPosition(caret);
    for (QChar k : keys) {
        // a key event carrying the character, as a keyboard in any layout sends it
        QKeyEvent press(QEvent::KeyPress, k.unicode() < 0x80 ? QKeySequence(QString(k))[0].key() : Qt::Key_unknown,
                        Qt::NoModifier, QString(k));
        // sendEvent delivers the press straight to the field and its event filters, without a
        // shown window or an event loop.
        QApplication::sendEvent(&e, &press);
    }
    return e.text();
}
} // namespace

TEST(NumericKeyFilter, SequencesTypedIntoARealField)
{
    // Each row is the start text, the caret, the keys typed and the expected text. For example,
    // {"0", 1, "5", "5"} replaces a lone zero. {"12.5", 2, "-", "-12.5"} puts the sign at the
    // front even though the caret is mid-text. {"12.5", 4, "--", "12.5"} toggles the sign on and
    // off again. {"12.5", 4, ".", "12.5"} refuses a second point. {"", 0, "-3/5", "-3.5"} turns
    // the slash into a point. {"7", 1, "a b+", "7"} drops letters, the space and the plus.
    struct Row {
        const char* start;
        int caret;
        const char* keys;
        const char* result;
    } rows[] = {
        {"0", 1, "5", "5"},        {"0", 0, "0", "0"},         {"0", 1, "-", "-"},
        {"12.5", 2, "-", "-12.5"}, {"12.5", 4, "--", "12.5"},  {"12.5", 4, ".", "12.5"},
        {"12", 2, ",", "12."},     {"12", 2, "ю", "12."},      {"", 0, "-3/5", "-3.5"},
        {"7", 1, "a b+", "7"},     {"", 0, "Ю1", ".1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Type(QString::fromUtf8(r.start), r.caret, QString::fromUtf8(r.keys)), QString::fromUtf8(r.result))
            << r.start << " + " << r.keys;
}

TEST(NumericKeyFilter, BackspaceAndEnter)
{
    QLineEdit e(QStringLiteral("12"));
    InstallNumericKeyFilter(&e);
    e.setCursorPosition(2);
    // keyClick sends a real key code with press and release, unlike Type, so Backspace reaches the
    // field's own editing and removes the character before the caret.
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("1"));
    QSignalSpy enter(&e, &QLineEdit::returnPressed);
    QTest::keyClick(&e, Qt::Key_Return);
    // With the filter installed, Return does not make the field emit returnPressed.
    EXPECT_EQ(enter.count(), 0);
}

TEST(NumericKeyFilter, EditsItMakesAreTheUsersEdits)
{
    // the "0" replacement and the sign toggle change the text themselves: as typing does, they tell
    // the field's listeners that the user edited it
    struct Row {
        const char* start;
        int caret;
        const char* key;
        const char* result;
    } rows[] = {{"0", 1, "7", "7"}, {"0", 0, "-", "-"}, {"12", 1, "-", "-12"}, {"-12", 3, "-", "12"}};
    for (const Row& r : rows) {
        QLineEdit e(QString::fromLatin1(r.start));
        InstallNumericKeyFilter(&e);
        e.setCursorPosition(r.caret);
        // The spy is made after the caret is placed, so it counts only what the single key press
        // below causes.
        QSignalSpy edited(&e, &QLineEdit::textEdited);
        // Only the event text carries the key, with Key_unknown as the code, so the filter must
        // act on the text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(r.key));
        QApplication::sendEvent(&e, &press);
        EXPECT_EQ(e.text(), QString::fromLatin1(r.result)) << r.start << " + " << r.key;
        // ASSERT ends the loop here, so last() is never called on an empty spy.
        ASSERT_GE(edited.count(), 1) << r.start << " + " << r.key;
        // The last textEdited argument must already be the final text, not the text before the
        // filter's own change.
        EXPECT_EQ(edited.last().at(0).toString(), QString::fromLatin1(r.result));
    }
}

TEST(RequireFilled, StopsAtTheFirstEmptyVisibleField)
{
    platform::ScopedMessageRecorder messages;
    QWidget form;
    auto* hidden = new QLineEdit(&form);
    auto* combo = new QComboBox(&form);
    auto* filled = new QLineEdit(QStringLiteral("1"), &form);
    auto* empty = new QLineEdit(&form);
    // The form is shown before hidden is hidden, so only that field reports itself not visible to
    // RequireFilled.
    form.show();
    hidden->hide();
    combo->addItem(QStringLiteral("a"));
    QWidget* marked = nullptr;
    // The marker only records which widget it was given, so the test can see which field was
    // chosen as wrong.
    SetWrongFieldMarker([&](QWidget* w) { marked = w; });
    // hidden is empty but not visible, combo has a current item, filled has text and the null
    // entry is passed over, so the check passes and no message is recorded.
    EXPECT_TRUE(RequireFilled(true, {hidden, combo, filled, nullptr}));
    EXPECT_TRUE(messages.Entries().empty());
    // With false as the first argument, the empty field still fails the check but no message is
    // recorded.
    EXPECT_FALSE(RequireFilled(false, {filled, empty}));
    EXPECT_TRUE(messages.Entries().empty());
    EXPECT_FALSE(RequireFilled(true, {filled, empty}));
    EXPECT_EQ(marked, empty);
    EXPECT_EQ(empty->palette().color(QPalette::Base), QColor(255, 0, 0));
    ASSERT_EQ(messages.Texts(), QStringList {QStringLiteral("Не указан параметр")});
    // Index -1 leaves the combo without a current item, which counts as not filled.
    combo->setCurrentIndex(-1);
    EXPECT_FALSE(RequireFilled(false, {combo}));
    // Resets the marker so that no later test calls a lambda holding a reference to this test's
    // local marked.
    SetWrongFieldMarker({});
}

TEST(FieldChecks, FlashAndSiblings)
{
    // While noDelay lives, waits are recorded instead of slept; Total sums the requested
    // milliseconds.
    platform::ScopedNoDelay noDelay;
    QWidget form;
    auto* a = new QLineEdit(QStringLiteral("5"), &form);
    auto* b = new QLineEdit(QStringLiteral("50"), &form);
    auto* disabled = new QLineEdit(QStringLiteral("500"), &form);
    auto* c = new QLineEdit(QStringLiteral("x"), &form);
    disabled->setEnabled(false);
    form.show();
    const QColor before = a->palette().color(QPalette::Base);
    FlashAndFocus(b);
    EXPECT_EQ(noDelay.Total(), 500);
    EXPECT_EQ(b->palette().color(QPalette::Base), before);
    // Scanning from a with max 10 and min 0: a holds 5 and is inside, b holds 50 and is the first
    // out of range. With max 100, b passes, the disabled field is passed over and c holding "x" is
    // returned. Once c holds 7, nothing is returned.
    EXPECT_EQ(FirstOutOfRange(a, 10, 0), b);
    EXPECT_EQ(FirstOutOfRange(a, 100, 0), c);
    c->setText(QStringLiteral("7"));
    EXPECT_EQ(FirstOutOfRange(a, 100, 0), nullptr);
    EXPECT_EQ(FieldValue(c), 7.0f);
    EXPECT_TRUE(HasNumber(nullptr));
    // Returns 0 here because the upper bound 50 counts as inside.
    EXPECT_EQ(CheckRange(b, 50, 0), 0);

    auto* box = new QCheckBox(&form);
    box->setChecked(true);
    // UncheckAll, ClearEdits and EnableAll act on the form's child widgets. EnableAll(true)
    // re-enables even the field disabled at the start.
    UncheckAll(&form);
    EXPECT_FALSE(box->isChecked());
    ClearEdits(&form);
    EXPECT_TRUE(a->text().isEmpty());
    EnableAll(&form, false);
    EXPECT_FALSE(a->isEnabled());
    EnableAll(&form, true);
    EXPECT_TRUE(disabled->isEnabled());
}
