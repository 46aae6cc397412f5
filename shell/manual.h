// The user manual: HTML pages built from docs/<language>/*.md, one folder per interface language.
//
// Build tree or portable copy: <program folder>/manual/<language>/. Installation:
// <prefix>/share/doc/lorikws/html/<language>/. A page the language does not have yet is taken from
// the Russian manual.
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
/// What to open for `topic` ("connection.html#permissions": a page of the manual and a place on
/// it) in `language` ("ru", "en") below `root`: the language's own page, else the Russian one
/// (a chapter not translated yet); "" when neither exists. An absolute path or a web address stays
/// as it is.
QString ManualPage(const QString& root, const QString& language, const QString& topic);

/// The built-in context-help table: component name → topic, the most specific component first
/// (a sub-page before the page that holds it).
const QList<QPair<QString, QString>>& DefaultHelpTopics();

} // namespace shell
