#include "Runner.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

Runner::Runner(int jobs)
    : m_jobs(jobs < 1 ? 1 : jobs)
{
}

int Runner::defaultJobs()
{
    return QThread::idealThreadCount();
}

bool Runner::run(const QList<Entry>& entries, const RenderFunction& render, const WriteFunction& write,
                 const ProgressFunction& progress)
{
    const qsizetype count = entries.size();
    if (m_jobs == 1 || count < 2) {
        // One thread: no worker, no window, the loop as it always was.
        for (qsizetype i = 0; i < count; ++i) {
            if (!write(render(entries.at(i))))
                return false;
            if (progress)
                progress(i + 1);
        }
        return true;
    }

    const qsizetype window = 2 * qsizetype(m_jobs);
    std::mutex mutex;
    std::condition_variable workAvailable; // a worker may claim the next entry
    std::condition_variable resultReady;   // the writer's next entry may be done
    qsizetype nextToClaim = 0;
    qsizetype nextToWrite = 0;
    bool stopping = false;
    std::map<qsizetype, Rendered> done;

    auto worker = [&] {
        for (;;) {
            qsizetype index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                workAvailable.wait(
                    lock, [&] { return stopping || nextToClaim >= count || nextToClaim < nextToWrite + window; });
                if (stopping || nextToClaim >= count)
                    return;
                index = nextToClaim++;
            }
            Rendered rendered = render(entries.at(index));
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.emplace(index, std::move(rendered));
            }
            resultReady.notify_one();
        }
    };

    const int workerCount = int(std::min<qsizetype>(m_jobs, count));
    std::vector<std::thread> workers;
    workers.reserve(size_t(workerCount));
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(worker);

    bool completed = true;
    while (nextToWrite < count) {
        Rendered rendered;
        {
            std::unique_lock<std::mutex> lock(mutex);
            resultReady.wait(lock, [&] { return done.count(nextToWrite) != 0; });
            auto it = done.find(nextToWrite);
            rendered = std::move(it->second);
            done.erase(it);
        }
        const bool written = write(rendered);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++nextToWrite;
            if (!written)
                stopping = true;
        }
        workAvailable.notify_all();
        if (!written) {
            completed = false;
            break;
        }
        if (progress)
            progress(nextToWrite);
    }
    for (std::thread& thread : workers)
        thread.join();
    return completed;
}
