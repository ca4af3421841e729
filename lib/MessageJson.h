#pragma once

#include "OrderedJson.h"
#include "plico_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

/**
 * The JSON object of one message: what the message holds (headers,
 * addresses with their validity, bodies, the part tree with sizes and
 * SHA-256 of the decoded content, embedded messages) and what is wrong with
 * it (GMime's parser warnings, invalid addresses, an unparsable date).
 *
 * Never throws: input that yields no message gives "status": "error" with a
 * reason. Safe to call from several threads at once (each call has its own
 * GMime parser and options). GMime must have been initialised.
 *
 * Three forms of the same object: ordered (for a caller that adds keys
 * before writing it), one line of compact JSON in that order, and Qt's
 * QJsonObject (whose keys come out sorted).
 */
namespace plico {

/** The object for the file at path; "file" is path as given. */
PLICO_EXPORT OrderedJson inspectFileOrdered(const QString& path);
/** The object for a message held in memory; "file" is name. */
PLICO_EXPORT OrderedJson inspectDataOrdered(const QByteArray& data, const QString& name);

/** inspectFileOrdered(path) as one line of JSON, without the line feed. */
PLICO_EXPORT QByteArray inspectFileJson(const QString& path);
PLICO_EXPORT QByteArray inspectDataJson(const QByteArray& data, const QString& name);

PLICO_EXPORT QJsonObject inspectFile(const QString& path);
PLICO_EXPORT QJsonObject inspectData(const QByteArray& data, const QString& name);

/**
 * Why no message could be read from path (in French, as the program's error
 * line says it): a name that is not UTF-8, missing, not a regular file,
 * unreadable, empty, or else no message in it.
 */
PLICO_EXPORT QString missingMessageReason(const QString& path);
/** The same for bytes held in memory: empty, or else no message in them. */
PLICO_EXPORT QString missingDataReason(const QByteArray& data);

} // namespace plico
