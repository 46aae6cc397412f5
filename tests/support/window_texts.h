// What a window shows in words, for the tests that switch the interface's language: every text a
// window shows or can show, by where it sits, and the ones still in Russian.
#pragma once

#include "measure/ui/chartview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QWidget>

namespace testsupport {

// Where a widget sits: its names from the window down (an unnamed one by its class and place).
inline QString PathOf(const QObject* o)
{
    QStringList names;
    for (; o; o = o->parent()) {
        QString name = o->objectName();
        if (name.isEmpty()) {
            name = QString::fromLatin1(o->metaObject()->className());
            if (o->parent()) name += QLatin1Char('@') + QString::number(o->parent()->children().indexOf(o));
        }
        names.prepend(name);
    }
    return names.join(QLatin1Char('/'));
}

// Every text the window shows or can show (whatever page is current, hidden or not), by where it
// sits: captions, hints, items, tab and column captions, chart titles, menus, the title. Fields the
// user types into are data, and the language items are each language's own name.
inline QMap<QString, QString> WindowTexts(QWidget& w)
{
    QMap<QString, QString> out;
    auto add = [&](const QObject* o, const QString& what, const QString& text) {
        if (!text.isEmpty()) out.insert(PathOf(o) + QLatin1Char('#') + what, text);
    };
    out.insert(w.objectName() + QStringLiteral("#title"), w.windowTitle());
    for (QWidget* c : w.findChildren<QWidget*>()) {
        add(c, QStringLiteral("hint"), c->toolTip());
        if (auto* l = qobject_cast<QLabel*>(c)) add(c, QStringLiteral("text"), l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(c)) add(c, QStringLiteral("text"), b->text());
        if (auto* g = qobject_cast<QGroupBox*>(c)) add(c, QStringLiteral("title"), g->title());
        if (auto* m = qobject_cast<QMenu*>(c)) add(c, QStringLiteral("title"), m->title());
        if (auto* t = qobject_cast<QTabBar*>(c))
            for (int i = 0; i < t->count(); ++i)
                add(c, QStringLiteral("tab%1").arg(i), t->tabText(i));
        if (auto* cb = qobject_cast<QComboBox*>(c))
            for (int i = 0; i < cb->count(); ++i)
                add(c, QStringLiteral("item%1").arg(i), cb->itemText(i));
        if (auto* l = qobject_cast<QListWidget*>(c))
            for (int i = 0; i < l->count(); ++i)
                add(c, QStringLiteral("item%1").arg(i), l->item(i)->text());
        if (auto* v = qobject_cast<QAbstractItemView*>(c); v && v->model())
            for (int i = 0; i < v->model()->columnCount(); ++i)
                add(c, QStringLiteral("column%1").arg(i),
                    v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
        if (auto* chart = qobject_cast<measure::TChartView*>(c)) {
            add(c, QStringLiteral("chart"), chart->Title());
            for (auto axis : {measure::ChartAxis::Bottom, measure::ChartAxis::Left, measure::ChartAxis::Right})
                add(c, QStringLiteral("axis%1").arg(int(axis)), chart->AxisTitle(axis));
            for (int i = 0; i < chart->SeriesCount(); ++i)
                add(c, QStringLiteral("series%1").arg(i), chart->SeriesName(i));
        }
    }
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() != QStringLiteral("Русский")) add(a, QStringLiteral("action"), a->text());
    return out;
}

inline bool HasCyrillic(const QString& t)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyrillic.match(t).hasMatch();
}

inline QStringList Russian(const QMap<QString, QString>& texts)
{
    QStringList out;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (HasCyrillic(it.value())) out << it.key() + QStringLiteral(" = ") + it.value();
    return out;
}

} // namespace testsupport
