// Small helpers the pages and frames build their widgets with: a widget given its design name, and a
// label with its design name and text. Header-only, in the lowest widget layer (lorik_link_widgets),
// so every frames target reaches it without an upward include.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace devlink {

/// Gives `w` its design name (Latin-1); returns `w`.
template <typename W> W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

/// A label of `parent` with its design name and text (UTF-8).
inline QLabel* Caption(QWidget* parent, const char* name, const char* text)
{
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
}

} // namespace devlink
