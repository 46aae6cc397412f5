// One owner per data folder: a lock on a file in the folder, held for the life of the process (the
// kernel lets go of it when the process ends, however it ends). A second program on the same folder
// would retire the first one's results journal and overwrite its project.
#pragma once

#include <QString>

namespace platform {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    enum class Result { Owned, Busy, Failed };
    /// Takes `folder` (creating it and its lock file "lorikws.lock" when missing). Busy when
    /// another process holds it: Holder() then names that process; Failed when the lock file
    /// cannot be opened (a read-only folder: the program then works without it).
    Result Acquire(const QString& folder);
    /// The process id the owner wrote into the lock file, or 0 when unknown.
    long long Holder() const { return m_holder; }

private:
    int m_fd = -1;
    long long m_holder = 0;
};

} // namespace platform
