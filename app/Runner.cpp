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

bool Runner::run(EntrySource& source, const RenderFunction& render, const WriteFunction& write,
                 const ProgressFunction& progress)
{
    if (m_jobs == 1 || source.count() < 2) {
        // One thread: no worker, no window, the loop as it always was.
        Entry entry;
        qsizetype written = 0;
        while (source.next(&entry)) {
            if (!write(render(entry)))
                return false;
            if (progress)
                progress(++written);
        }
        return true;
    }

    const qsizetype window = 2 * qsizetype(m_jobs);
    std::mutex mutex;
    std::condition_variable workAvailable; // a worker may claim the next entry
    std::condition_variable resultReady;   // the writer's next entry may be done
    qsizetype nextToClaim = 0;
    qsizetype nextToWrite = 0;
    // Set once the source has given its last entry: then count is known.
    bool exhausted = false;
    qsizetype count = 0;
    bool stopping = false;
    // Who sleeps, so that nobody is woken for nothing: a wake-up costs a
    // system call and a context switch, per entry.
    int idleWorkers = 0;
    bool writerWaiting = false;
    std::map<qsizetype, Rendered> done;

    auto worker = [&] {
        Entry entry;
        for (;;) {
            qsizetype index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++idleWorkers;
                workAvailable.wait(lock, [&] { return stopping || exhausted || nextToClaim < nextToWrite + window; });
                --idleWorkers;
                if (stopping || exhausted)
                    return;
                if (!source.next(&entry)) {
                    exhausted = true;
                    count = nextToClaim;
                    lock.unlock();
                    workAvailable.notify_all();
                    resultReady.notify_one();
                    return;
                }
                index = nextToClaim++;
            }
            Rendered rendered = render(entry);
            bool wakeWriter = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.emplace(index, std::move(rendered));
                wakeWriter = writerWaiting && index == nextToWrite;
            }
            if (wakeWriter)
                resultReady.notify_one();
        }
    };

    // No more workers than entries announced: a short run starts few threads.
    const int workerCount = int(std::min<qsizetype>(m_jobs, source.count()));
    std::vector<std::thread> workers;
    workers.reserve(size_t(workerCount));
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(worker);

    bool completed = true;
    std::vector<Rendered> batch;
    for (;;) {
        // Everything that is ready in order goes out in one turn.
        batch.clear();
        {
            std::unique_lock<std::mutex> lock(mutex);
            writerWaiting = true;
            resultReady.wait(lock, [&] { return done.count(nextToWrite) != 0 || (exhausted && nextToWrite >= count); });
            writerWaiting = false;
            if (exhausted && nextToWrite >= count && done.empty())
                break;
            for (auto it = done.find(nextToWrite);
                 it != done.end() && it->first == nextToWrite + qsizetype(batch.size()); it = done.erase(it))
                batch.push_back(std::move(it->second));
        }
        qsizetype written = 0;
        bool failed = false;
        for (const Rendered& rendered : batch) {
            if (!write(rendered)) {
                failed = true;
                break;
            }
            ++written;
            if (progress)
                progress(nextToWrite + written);
        }
        bool wakeWorkers = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            nextToWrite += qsizetype(batch.size());
            if (failed)
                stopping = true;
            wakeWorkers = idleWorkers > 0;
        }
        if (wakeWorkers)
            workAvailable.notify_all();
        if (failed) {
            completed = false;
            break;
        }
    }
    for (std::thread& thread : workers)
        thread.join();
    return completed;
}
