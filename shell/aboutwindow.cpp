/*
 * Builds a dialog of stacked labels (a version line, a title line, three link labels) above a row
 * of two buttons. The two text lines are left empty here and filled by Retranslate, which runs
 * once in the constructor and again on every show, so they follow the current interface language.
 * Each link label passes its address to QDesktopServices through its own connection, and both
 * buttons accept the dialog.
 */
#include "shell/aboutwindow.h"

#include "platform/language.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

TForm_About::TForm_About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    // Every label is added to the vertical layout as soon as it is made, so the order of the calls
    // below is the order of the window from top to bottom.
    auto add = [&](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        // With automatic opening off, QLabel emits linkActivated instead of opening the link
        // itself, so the connection in the link lambda below is what opens it.
        l->setOpenExternalLinks(false);
        layout->addWidget(l);
        return l;
    };
    m_version = add(QString(), "Label_Version");
    m_title = add(QString(), "Label_Title");
    // One subject query is appended to both mail addresses, so a mail client opened from either
    // one gets the same prefilled subject.
    const QString subject = QStringLiteral("?subject=АРМ ЛОРИК");
    auto link = [&](const QString& shown, const QString& url, const char* name) {
        QLabel* l = add(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, shown), name);
        connect(l, &QLabel::linkActivated, this,
                [](const QString& u) { QDesktopServices::openUrl(QUrl(u)); });
    };
    link(QString::fromLatin1(kWebAddress), QString::fromLatin1(kWebAddress), "Label_Web");
    link(QString::fromLatin1(kSupportMail),
         QStringLiteral("mailto:") + QString::fromLatin1(kSupportMail) + subject, "Label_Mail1");
    link(QString::fromLatin1(kDeveloperMail),
         QStringLiteral("mailto:") + QString::fromLatin1(kDeveloperMail) + subject, "Label_Mail2");
    auto* buttons = new QHBoxLayout;
    // The two buttons behave the same way: each one accepts the dialog.
    for (const char* caption : {"OK", "X"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        // The object names come out as btn_OK and btn_X.
        b->setObjectName(QStringLiteral("btn_") + QString::fromLatin1(caption));
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    Retranslate();
}

void TForm_About::Retranslate()
{
    m_version->setText(platform::Tr(QStringLiteral("Версия 2.3")));
    m_title->setText(platform::Tr(QStringLiteral("Автоматизированное рабочее место ЛОРИК")));
}

void TForm_About::showEvent(QShowEvent* e)
{
    Retranslate(); // the interface's language may have changed since the window was made
    QDialog::showEvent(e);
}

} // namespace shell
