// The user manual: HTML pages built from docs/<language>/*.md, one folder per interface language.
//
// Build tree or portable copy: <program folder>/manual/<language>/. Installation:
// <prefix>/share/doc/lorikws/html/<language>/. A language without a manual of its own gets the
// Russian one.
//
// A help topic names a page of the manual and a place in it: "measure.html#measure". The built-in
// context-help table maps the design names of the pages and frames to topics; the settings'
// "HelpIDs" come before it (a laboratory may point a component at its own page).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace shell {

/// The folder that holds the manual's language folders in this layout (it may not exist).
QString ManualRoot();
/// The manual folder for `language` ("ru", "en") below `root`: the language's own folder when it
/// holds "index.html", else the Russian one when that does, else "".
QString ManualDir(const QString& root, const QString& language);
/// What to open for `topic` in the manual folder `dir`: an absolute path or a web address stays as
/// it is; anything else names a page of the manual ("connection.html#permissions").
QString ManualTarget(const QString& dir, const QString& topic);

/// The built-in context-help table: component name → topic, the most specific component first
/// (a sub-page before the page that holds it).
const QList<QPair<QString, QString>>& DefaultHelpTopics();

} // namespace shell
