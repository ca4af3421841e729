/*
 * Builds the JSON Lines form of one entry: a Problem entry becomes an error object, a File entry
 * the library's inspection of its path, and a Data or mbox entry the inspection of bytes fetched
 * through EntryInput. Failure is read back from the object's "status". Only an entry whose status
 * is "ok" goes on to extraction, which annotates the part objects in place and sends write errors
 * to the separate errors buffer.
 */
#include "JsonWriter.h"

#include "EntryInput.h"
#include "Extractor.h"
#include "MessageJson.h"
#include "OrderedJson.h"
#include "ReportWriter.h"

using plico::OrderedJson;

namespace {

// The object's keys come out as "file", "status", "error"; "detail" is always the empty string
// here, and the whole explanation sits in "reason".
OrderedJson problemObject(const Entry& entry, const QString& reason)
{
    OrderedJson object = OrderedJson::object();
    object.insert(QStringLiteral("file"), entry.path);
    object.insert(QStringLiteral("status"), QStringLiteral("error"));
    OrderedJson error = OrderedJson::object();
    error.insert(QStringLiteral("reason"), reason);
    error.insert(QStringLiteral("detail"), QStringLiteral(""));
    object.insert(QStringLiteral("error"), error);
    return object;
}

} // namespace

namespace JsonWriter {

QByteArray render(const Entry& entry, bool* failed, QByteArray* errors, const Extractor* extractor)
{
    OrderedJson object;
    QByteArray data;
    switch (entry.kind) {
    case Entry::Kind::Problem:
        object = problemObject(entry, entry.problem);
        // Unreadable bytes of an mbox: named by the mbox, placed by offset.
        if (!entry.source.isEmpty()) {
            object.insert(QStringLiteral("file"), entry.source);
            if (entry.index > 0)
                object.insertAfter(QStringLiteral("file"), QStringLiteral("index"), entry.index);
            // "offset" follows "index" when there is one, otherwise "file": for bytes before the
            // first "From " line (index 0) the keys are "file", "offset".
            object.insertAfter(entry.index > 0 ? QStringLiteral("index") : QStringLiteral("file"),
                               QStringLiteral("offset"), entry.offset);
        }
        break;
    case Entry::Kind::File:
        object = plico::inspectFileOrdered(entry.path);
        break;
    case Entry::Kind::Data:
    case Entry::Kind::MboxMessage: {
        QString reason;
        const QString name = entry.kind == Entry::Kind::MboxMessage ? entry.source : entry.path;
        // When the bytes cannot be read, data stays empty and the error status set here keeps
        // extraction from running.
        if (!EntryInput::messageBytes(entry, &data, &reason)) {
            object = problemObject(entry, reason);
            // Sets "file" to the mbox path or the entry path, in place of the "FILE [n]" form that
            // problemObject used.
            object.insert(QStringLiteral("file"), name);
        } else {
            object = plico::inspectDataOrdered(data, name);
        }
        if (entry.kind == Entry::Kind::MboxMessage) {
            object.insertAfter(QStringLiteral("file"), QStringLiteral("index"), entry.index);
            object.insertAfter(QStringLiteral("index"), QStringLiteral("offset"), entry.offset);
        }
        break;
    }
    }
    const OrderedJson* status = object.value(QStringLiteral("status"));
    *failed = !status || status->scalar().toString() != QLatin1String("ok");
    if (extractor && !*failed && entry.kind != Entry::Kind::Problem) {
        const QString name = ReportWriter::extractionName(entry);
        // A File entry is re-read from its path by the extractor, while Data and mbox entries
        // reuse the bytes already held in data, so the mbox is not read a second time.
        const ExtractionResult extraction = entry.kind == Entry::Kind::File ? extractor->extractFile(entry.path, name)
                                                                            : extractor->extractData(data, name);
        Extractor::annotate(object, extraction);
        // Standard output holds JSON alone: a part that could not be
        // written is said on standard error, and the input counts as failed.
        for (const QString& error : extraction.errors)
            *errors += ReportWriter::errorLine(entry.path, error).toUtf8() + '\n';
        if (extraction.failed())
            *failed = true;
    }
    return object.toJson() + '\n';
}

} // namespace JsonWriter
