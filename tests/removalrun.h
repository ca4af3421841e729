#pragma once

// Runs postsifter, stops it as soon as it opens a file of a watched
// directory, removes every file of that directory it has not opened yet,
// and resumes it: files that vanish between listing and reading.

#include "testutil.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

struct RemovalRun
{
    bool started = false;
    bool finished = false;
    QByteArray out;
    int exitCode = -1;
    /** The names removed while the program was stopped; empty when it opened every file first. */
    std::set<std::string> removed;
};

inline RemovalRun runRemovingUnopened(const QStringList& args, const QString& workingDirectory, const QString& watched,
                                      const QStringList& names)
{
    RemovalRun run;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(watched).constData(), IN_OPEN) < 0) {
        if (watch >= 0)
            ::close(watch);
        return run;
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(postsifterPath(), args);
    run.started = process.waitForStarted();
    if (!run.started) {
        ::close(watch);
        return run;
    }
    const pid_t pid = pid_t(process.processId());

    // Files opened before the stop, and files removed while stopped.
    std::set<std::string> opened;
    const auto collect = [&opened](const char* buffer, ssize_t n) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                opened.insert(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    };
    std::thread watcher([&] {
        char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
        pollfd pfd{watch, POLLIN, 0};
        bool stopped = false;
        while (!stopped && ::poll(&pfd, 1, 30000) > 0) {
            collect(buffer, ::read(watch, buffer, sizeof buffer));
            if (!opened.empty()) {
                ::kill(pid, SIGSTOP);
                stopped = true;
            }
        }
        if (!stopped)
            return;
        // Let the stop take effect, then collect the opens that made it in
        // before it.
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid), &info, WSTOPPED | WNOWAIT);
        ssize_t n;
        while ((n = ::read(watch, buffer, sizeof buffer)) > 0)
            collect(buffer, n);
        for (const QString& name : names) {
            const std::string file = name.toStdString();
            if (!opened.count(file) && ::unlink(QFile::encodeName(watched + QLatin1Char('/') + name).constData()) == 0)
                run.removed.insert(file);
        }
        ::kill(pid, SIGCONT);
    });
    run.finished = process.waitForFinished(120000);
    watcher.join();
    ::close(watch);
    run.out = process.readAllStandardOutput();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace testutil
