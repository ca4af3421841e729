#pragma once

#include "Entry.h"

#include <QByteArray>
#include <QString>

/**
 * The bytes of an entry whose message is not read through a path: the data
 * of standard input, or a message cut out of an mbox file.
 */
namespace EntryInput {

/** Returns false and sets *reason (French) when the bytes cannot be read. */
bool messageBytes(const Entry& entry, QByteArray* message, QString* reason);

} // namespace EntryInput
