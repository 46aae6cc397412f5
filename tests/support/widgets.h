// A page's widget by its object name, for tests and benchmarks of frames that keep their widgets
// to themselves. A name that is not there ends the program: the caller would dereference nothing.
#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

template <typename W> W* Child(const QObject& parent, const char* name)
{
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "no widget %s in %s\n", name, qUtf8Printable(parent.objectName()));
        std::abort();
    }
    return w;
}

template <typename W> W* Child(const QObject* parent, const char* name)
{
    return Child<W>(*parent, name);
}

} // namespace testsupport
