#pragma once

#include "Entry.h"

#include <QString>

class Extractor;
class MimeMessage;

/**
 * The French text of one entry of the file loop: its frame, then its report
 * or its error line. Every value taken from the message or the file system
 * goes through TerminalText before it is written.
 */
namespace ReportWriter {

/** The separator of the frames: 89 dashes. */
QString separator();

/** "Erreur lors de l'analyse du fichier [path] : reason", sanitised, without a line end. */
QString errorLine(const QString& path, const QString& reason);

/**
 * Frame and report (or error line) of entry. Sets *failed when the entry
 * counts as a failed file. With an extractor (may be null), the message's
 * attachments are written and listed after the report, one line each, and
 * a part that could not be written gives an error line. Never throws.
 */
QString render(const Entry& entry, bool* failed, const Extractor* extractor = nullptr);

/** The name of the entry's folder below the extraction directory: the file's base name, "NAME [n]" in an mbox. */
QString extractionName(const Entry& entry);

/**
 * Appends the report of message to out. Throws Exception when an address
 * cannot be printed; what was appended until then stays.
 */
void appendReport(MimeMessage& message, QString& out);

} // namespace ReportWriter
