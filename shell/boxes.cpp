/*
 * Shows message boxes modally over the active window, or writes them to the lorik.messages.boxes
 * log category when no one can answer them. Show uses a single OK button with an icon chosen by
 * kind. Ask offers OK and Cancel.
 */
#include "shell/boxes.h"
#include "platform/language.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcBoxes, "lorik.messages.boxes")

namespace shell {

namespace {
// Without a screen (the offscreen and minimal platforms) nobody can answer a modal box: it would
// wait for ever.
bool NoScreen()
{
    const QString p = QGuiApplication::platformName();
    return p == QStringLiteral("offscreen") || p == QStringLiteral("minimal");
}
} // namespace

QString BoxTitle(const QString& caption)
{
    return caption.isEmpty() ? platform::Tr(QStringLiteral("АРМ ЛОРИК")) : caption;
}

void BoxMessageService::Show(Kind kind, const QString& caption, const QString& text)
{
    // This is checked before any box is built, so nothing modal is ever created in these cases.
    if (m_unattended || NoScreen()) {
        qCWarning(lcBoxes).noquote() << caption << text;
        return;
    }
    // Any kind other than Error or Warning gets the information icon.
    const QMessageBox::Icon icon = kind == Kind::Error     ? QMessageBox::Critical
                                   : kind == Kind::Warning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
    // With no active window the parent is null and the box has no owner window.
    QMessageBox box(icon, BoxTitle(caption), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool BoxMessageService::Ask(const QString& caption, const QString& text)
{
    if (m_unattended || NoScreen()) {
        qCWarning(lcBoxes).noquote() << caption << text << "(answered OK)";
        return true;
    }
    QMessageBox box(QMessageBox::Question, BoxTitle(caption), text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // Any other result, such as Cancel or closing the box, makes Ask return false.
    return box.exec() == QMessageBox::Ok;
}

} // namespace shell
