/*
 * Wraps descriptor 1 in a QIODevice and sends the static helpers' bytes to descriptor 2. writeAll
 * loops until every byte is out or an errno other than EINTR comes back. writeData keeps the first
 * errno and refuses every later write, so one failure stays visible through failed().
 */
#include "StandardOutput.h"

#include <cerrno>

#include <unistd.h>

namespace {

// Writes all of data to fd, across short writes and signals. Returns 0 or the errno.
int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        // write may take fewer bytes than asked; the pointer and size advance by what was taken.
        // An interrupted call is retried.
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

} // namespace

StandardOutput::StandardOutput()
{
    // Unbuffered sends each write straight to writeData, so m_error is current as soon as a write
    // or flush returns.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void StandardOutput::errorLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
}

void StandardOutput::errorText(const QByteArray& text)
{
    writeAll(STDERR_FILENO, text.constData(), text.size());
}

qint64 StandardOutput::readData(char*, qint64)
{
    return -1;
}

qint64 StandardOutput::writeData(const char* data, qint64 size)
{
    if (m_error != 0)
        return -1;
    m_error = writeAll(STDOUT_FILENO, data, size);
    return m_error != 0 ? -1 : size;
}
