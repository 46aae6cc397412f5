// A small file system of the test process's own, to fill to the last byte: a tmpfs mounted in a
// private mount namespace that the test entry makes before any thread starts. Where that is not
// allowed (not root, no namespaces), tests that need it say so and are skipped.
#pragma once

#include <QString>

namespace testsupport {

/// Called first by the test entries: makes the private namespace and mounts the tmpfs.
void PrepareSmallDisk();

/// The tmpfs's folder, or "" (and `*why`) when there is none.
QString SmallDiskFolder(QString* why = nullptr);

/// While it lives, the small disk has no byte free: every new page written fails with ENOSPC.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool Full() const { return m_full; }

private:
    QString m_filler;
    bool m_full = false;
};

/// While it lives, the small disk is read-only: every write fails with EROFS.
class ReadOnlyDisk {
public:
    ReadOnlyDisk();
    ~ReadOnlyDisk();
    ReadOnlyDisk(const ReadOnlyDisk&) = delete;
    ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;
    bool ReadOnly() const { return m_readOnly; }

private:
    bool m_readOnly = false;
};

} // namespace testsupport
