#pragma once

#include <QIODevice>
#include <QString>

/**
 * The process's standard output as a QIODevice that writes straight to file
 * descriptor 1 and remembers the first write error, so that a full disk or a
 * closed pipe is never taken for success. One instance per process, owned by
 * the program's global text stream.
 */
class StandardOutput : public QIODevice
{
public:
    StandardOutput();

    /** True once a write has failed; everything written after it is dropped. */
    bool failed() const { return m_error != 0; }
    /** The errno of the first failed write, or 0. */
    int error() const { return m_error; }

    /** Writes one line (a line feed is added) to standard error; its own failures are ignored. */
    static void errorLine(const QString& line);
    /** Writes bytes, already UTF-8 and ended by line feeds, to standard error. */
    static void errorText(const QByteArray& text);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int m_error = 0;
};
