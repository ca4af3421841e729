#pragma once

// Helpers shared by the suites: fixture paths and running postsifter as a
// child process with a pinned environment.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace testutil {

inline QString dataPath(const QString& name)
{
    return QStringLiteral(PLICO_TEST_DATA_DIR "/") + name;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

/** Applies "VAR=value" (an empty value sets it empty) and "-VAR" (removes it) to environment. */
inline void applyEnvironment(QProcessEnvironment& environment, const QStringList& env)
{
    for (const QString& assignment : env) {
        if (assignment.startsWith(QLatin1Char('-'))) {
            environment.remove(assignment.mid(1));
            continue;
        }
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        environment.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
}

struct RunResult
{
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
    bool finished = false;
};

/**
 * The program under test: this build's, unless PLICO_TEST_POSTSIFTER names
 * another build of it (the ThreadSanitizer stage runs the process suites of
 * the plain build against its instrumented program).
 */
inline QString postsifterPath()
{
    const QByteArray other = qgetenv("PLICO_TEST_POSTSIFTER");
    return other.isEmpty() ? QStringLiteral(POSTSIFTER_PATH) : QString::fromLocal8Bit(other);
}

/**
 * Runs program with args under the pinned environment: LANG and TZ default
 * to en_US.UTF-8 and UTC; pass "VAR=value" in env to override (an empty
 * value sets it empty, "-VAR" removes it). Standard output goes to
 * stdoutFile when one is given.
 */
inline RunResult runProcess(const QString& program, const QStringList& args, const QStringList& env = {},
                            const QString& workingDirectory = QString(), int timeoutMs = 120000,
                            const QString& stdoutFile = QString(), const QByteArray* input = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.remove(QStringLiteral("LC_ALL"));
    applyEnvironment(environment, env);
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    RunResult result;
    // The input, when there is one, is written whole, then the channel is
    // closed so that the program sees its end.
    if (input) {
        if (!process.waitForStarted())
            return result;
        process.write(*input);
        process.closeWriteChannel();
    }
    result.finished = process.waitForFinished(timeoutMs);
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

/** Runs postsifter with input written to its standard input, then closed. */
inline RunResult runWithInput(const QStringList& args, const QByteArray& input,
                              const QString& workingDirectory = QString())
{
    return runProcess(postsifterPath(), args, {}, workingDirectory, 120000, QString(), &input);
}

/** runProcess on the postsifter of this build. */
inline RunResult runPostsifter(const QStringList& args, const QStringList& env = {},
                               const QString& workingDirectory = QString(), int timeoutMs = 120000)
{
    return runProcess(postsifterPath(), args, env, workingDirectory, timeoutMs);
}

/**
 * Runs postsifter as an unprivileged user (nobody, through setpriv) when the
 * suite runs as root, so that permissions apply; directly otherwise.
 */
inline RunResult runUnprivileged(const QStringList& args, const QStringList& env = {},
                                 const QString& workingDirectory = QString(), int timeoutMs = 120000)
{
    if (::geteuid() != 0)
        return runPostsifter(args, env, workingDirectory, timeoutMs);
    const QStringList wrapped = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), postsifterPath()}
                                + args;
    return runProcess(QStringLiteral("setpriv"), wrapped, env, workingDirectory, timeoutMs);
}

/**
 * Why runUnprivileged cannot be used here (the unprivileged user cannot
 * reach the build, or setpriv is missing), or an empty text when it can.
 */
inline QString unprivilegedUnavailable()
{
    if (::geteuid() != 0)
        return QString();
    static const QString reason = [] {
        const RunResult probe = runUnprivileged({QStringLiteral("-v")});
        if (probe.finished && probe.exitCode == 0)
            return QString();
        return QStringLiteral("an unprivileged user cannot run the build's postsifter (")
               + QString::fromUtf8(probe.err).trimmed() + QLatin1Char(')');
    }();
    return reason;
}

/** Lets other users enter and list path (a QTemporaryDir is the owner's alone). */
inline bool openToOthers(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

} // namespace testutil
