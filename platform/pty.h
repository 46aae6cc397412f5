// The master side of a pseudo-terminal pair: what a virtual calibrator or a test peer holds, so
// that the program's serial code talks to a real tty (the slave side).
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

class PtyMaster {
public:
    PtyMaster() = default;
    ~PtyMaster();
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    /// Creates a new pair in raw mode, in place of the one held (closed once the new one exists).
    /// Returns 0, or -1 (the reason is logged; no pair is held then).
    int Open();
    /// Closes the master: the slave side goes away (reads there fail, as with an unplugged cable).
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    /// The slave device path, e.g. "/dev/pts/7".
    const QString& SlavePath() const { return m_slave; }

    /// Waits up to `timeoutMs` for bytes from the slave side (or a wake-up on `wakeFd` when it is
    /// not -1). Returns 1 bytes are waiting, 2 woken, 0 time-out or no slave open, -1 error.
    int Wait(int timeoutMs, int wakeFd = -1);
    /// Reads what is waiting, at most `size` bytes, without blocking. Returns the count, or 0.
    int Read(std::uint8_t* buffer, int size);
    /// Writes all bytes (waits for room). Returns 0, or -1.
    int Write(const std::uint8_t* bytes, int length);

    /// Whether a client holds the slave side open (the master reports a hang-up while none does).
    bool SlaveOpen() const;
    /// What the driver of a real port does on its last close: the port leaves exclusive mode
    /// (TIOCEXCL), so a client that died without closing does not keep it busy. A pseudo-terminal's
    /// slave keeps that mode while the master lives and only the slave side can clear it, so the
    /// slave is opened for that; an unprivileged process is refused that open while the mode is set.
    /// Call it when the last client has gone. Returns 0 when the slave is not (or no longer) in
    /// exclusive mode or a new client holds it (open, or its advisory lock), 1 when it stays
    /// exclusive (replace the pair then), -1 for another failure.
    int ReleaseExclusive();

private:
    int m_fd = -1;
    QString m_slave;
};

/// Makes a symbolic link `link` pointing to `target`, replacing an old link of that name
/// atomically. Returns 0, or -1.
int ReplaceSymlink(const QString& target, const QString& link);

} // namespace platform
