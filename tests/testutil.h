#pragma once

// Helpers shared by the suites: fixture paths and running postsifter as a
// child process with a pinned environment.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
 * Runs postsifter with args. LANG and TZ default to en_US.UTF-8 and UTC;
 * pass "VAR=value" in env to override (an empty value sets it empty,
 * "-VAR" removes it).
 */
inline RunResult runPostsifter(const QStringList& args, const QStringList& env = {},
                               const QString& workingDirectory = QString(), int timeoutMs = 120000)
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
    process.start(QStringLiteral(POSTSIFTER_PATH), args);
    RunResult result;
    result.finished = process.waitForFinished(timeoutMs);
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace testutil
