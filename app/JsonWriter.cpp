#include "JsonWriter.h"

#include "EntryInput.h"
#include "Inspector.h"
#include "OrderedJson.h"

using plico::OrderedJson;

namespace {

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

QByteArray render(const Entry& entry, bool* failed, const Extractor* extractor)
{
    OrderedJson object;
    switch (entry.kind) {
    case Entry::Kind::Problem:
        object = problemObject(entry, entry.problem);
        // Unreadable bytes of an mbox: named by the mbox, placed by offset.
        if (!entry.source.isEmpty()) {
            object.insert(QStringLiteral("file"), entry.source);
            if (entry.index > 0)
                object.insertAfter(QStringLiteral("file"), QStringLiteral("index"), entry.index);
            object.insertAfter(entry.index > 0 ? QStringLiteral("index") : QStringLiteral("file"),
                               QStringLiteral("offset"), entry.offset);
        }
        break;
    case Entry::Kind::File:
        object = plico::inspectFileOrdered(entry.path);
        break;
    case Entry::Kind::Data:
    case Entry::Kind::MboxMessage: {
        QByteArray data;
        QString reason;
        const QString name = entry.kind == Entry::Kind::MboxMessage ? entry.source : entry.path;
        if (!EntryInput::messageBytes(entry, &data, &reason)) {
            object = problemObject(entry, reason);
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
    (void)extractor;
    const OrderedJson* status = object.value(QStringLiteral("status"));
    *failed = !status || status->scalar().toString() != QLatin1String("ok");
    return object.toJson() + '\n';
}

} // namespace JsonWriter
