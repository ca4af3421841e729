#pragma once

#include "Entry.h"

#include <QByteArray>

class Extractor;

/**
 * The JSON Lines form of one entry: the library's object of its message,
 * on one line ended by a line feed, with "index" and "offset" after "file"
 * for a message of an mbox.
 */
namespace JsonWriter {

/**
 * Sets *failed when the object's status is "error" or an attachment could
 * not be written. With an extractor (may be null), the message's
 * attachments are written and their parts' objects get "extracted"; a part
 * that could not be written appends an error line to *errors, for standard
 * error. Never throws.
 */
QByteArray render(const Entry& entry, bool* failed, QByteArray* errors, const Extractor* extractor = nullptr);

} // namespace JsonWriter
