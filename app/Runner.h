#pragma once

#include "EntrySource.h"

#include <QByteArray>
#include <QList>

#include <functional>

/** What one entry prints, rendered off the main thread, and whether it failed. */
struct Rendered
{
    QByteArray text;
    /** Lines for standard error, written with text. */
    QByteArray errors;
    bool failed = false;
};

/**
 * Renders the entries on a number of worker threads and hands their texts
 * to the writer on the calling thread, in input order, as they complete.
 * At most a small window of entries (twice the workers) is taken from the
 * source ahead of the writer, so memory does not grow with the number of
 * entries.
 *
 * render is called concurrently from the workers and must share nothing
 * mutable; write runs on the calling thread only and returns false to stop
 * the run (the workers finish the entry they hold, take no other, and are
 * joined before run() returns).
 */
class Runner
{
public:
    using RenderFunction = std::function<Rendered(const Entry&)>;
    using WriteFunction = std::function<bool(const Rendered&)>;
    /** Called on the calling thread after each written entry with the count written so far. */
    using ProgressFunction = std::function<void(qsizetype done)>;

    explicit Runner(int jobs);

    /**
     * Takes the entries from source (on one thread at a time) as workers are
     * free. Returns false when write stopped the run.
     */
    bool run(EntrySource& source, const RenderFunction& render, const WriteFunction& write,
             const ProgressFunction& progress = ProgressFunction());

    /** The number of workers when none is asked for: the cores this process may use. */
    static int defaultJobs();

private:
    int m_jobs;
};
