/*
 * Produces the French text report of one entry, along with helpers that JsonWriter also uses
 * (errorLine, extractionName). render frames the entry between two rules and parses it with
 * EmlParser. It then appends metadata and the structure drawing through appendReport and, when
 * given an extractor, writes the attachments and lists one line per written part or error. Text
 * taken from the input is passed through TerminalText::sanitize before it is printed. The
 * structure drawing is made from a sanitized copy of the part tree, and only when some part's
 * description needs it.
 */
#include "ReportWriter.h"

#include "EmlParser.h"
#include "EntryInput.h"
#include "Exception.h"
#include "Extractor.h"
#include "MessageJson.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "TerminalText.h"
#include "Text.h"

#include <QFileInfo>

#include <memory>

namespace {

// Depth-first walk over the whole tree that stops at the first part whose content type, charset,
// disposition or file name needs sanitizing.
bool partNeedsSanitizing(MimePart& part)
{
    if (TerminalText::needsSanitizing(part.contentType()) || TerminalText::needsSanitizing(part.charset())
        || TerminalText::needsSanitizing(part.disposition()) || TerminalText::needsSanitizing(part.filename()))
        return true;
    const QList<std::shared_ptr<MimePart>> children = part.children();
    for (const auto& child : children) {
        if (partNeedsSanitizing(*child))
            return true;
    }
    return false;
}

// A copy of the tree for the drawing alone, with printable descriptions;
// content and headers are shared, not copied, and the message keeps its own.
std::shared_ptr<MimePart> printableCopy(MimePart& part)
{
    auto copy = std::make_shared<MimePart>();
    copy->setContentType(TerminalText::sanitize(part.contentType()));
    copy->setCharset(TerminalText::sanitize(part.charset()));
    copy->setDisposition(TerminalText::sanitize(part.disposition()));
    copy->setFilename(TerminalText::sanitize(part.filename()));
    copy->setContentID(part.contentID());
    copy->setContent(part.content());
    const QMap<QString, QString> headers = part.headesr();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        copy->insertHeader(it.key(), it.value());
    const QList<std::shared_ptr<MimePart>> children = part.children();
    for (const auto& child : children)
        copy->appendSubpart(printableCopy(*child));
    return copy;
}

// Most messages need no copy: the drawing then comes straight from the message's own tree.
QString printableStructure(MimeMessage& message)
{
    const std::shared_ptr<MimePart> root = message.rootPart();
    if (!root || !partNeedsSanitizing(*root))
        return message.partsStructure();
    // The shadow message holds only the copied root, because the drawing is made from the parts
    // alone.
    MimeMessage shadow;
    shadow.setRootPart(printableCopy(*root));
    return shadow.partsStructure();
}

void appendAddresses(QString& out, const QString& label, QList<FullEmailAddress> addresses)
{
    // The label goes out first: when the address cannot be printed, the
    // error line then completes this line and names the field that failed.
    for (FullEmailAddress& address : addresses) {
        out += label;
        out += TerminalText::sanitize(address.toString(false));
        out += QLatin1Char('\n');
    }
}

} // namespace

namespace ReportWriter {

QString separator()
{
    // Eighty-nine dashes, the rule printed above and below each entry's name.
    return QString(89, QLatin1Char('-'));
}

QString errorLine(const QString& path, const QString& reason)
{
    // Both the path and the reason are sanitized, since either may carry bytes from the input or
    // the sender.
    return QStringLiteral("Erreur lors de l'analyse du fichier [%1] : %2")
        .arg(TerminalText::sanitize(path), TerminalText::sanitize(reason));
}

void appendReport(MimeMessage& message, QString& out)
{
    out += QLatin1String("************************ METADONNES ***********************\n\n");
    out += QLatin1String("    Subject : ") + TerminalText::sanitize(message.subject()) + QLatin1Char('\n');
    out += QLatin1String(" Horodatage : ") + Text::frenchDateTime(message.date(), QStringLiteral(" - "), false, true)
           + QLatin1Char('\n');
    out += QLatin1String(" ID message : ") + TerminalText::sanitize(message.messageID()) + QLatin1Char('\n');
    appendAddresses(out, QStringLiteral("       From : "), message.from());
    appendAddresses(out, QStringLiteral("         To : "), message.to());
    appendAddresses(out, QStringLiteral("        Cc : "), message.cc());
    appendAddresses(out, QStringLiteral("       Bcc : "), message.bcc());

    // Only the lengths of the bodies are reported, counted in QString (UTF-16) units, never their
    // text.
    const QString plainText = message.plainTextBody();
    if (!plainText.isEmpty())
        out += QStringLiteral("Corps texte : %1 caractères\n").arg(plainText.size());
    const QString html = message.htmlBody();
    if (!html.isEmpty())
        out += QStringLiteral(" Corps HTML : %1 caractères\n\n").arg(html.size());

    out += QLatin1String("****************** STRUCTURE DU COURRIEL ******************\n\n");
    out += printableStructure(message);
    out += QLatin1Char('\n');
}

// The name handed to the extractor for the entry's folder: an mbox message at index 3 of
// "/x/in.mbox" gives "in.mbox [3]", a Data entry keeps its path as it is, and a file gives its
// file name.
QString extractionName(const Entry& entry)
{
    if (entry.kind == Entry::Kind::MboxMessage)
        return QStringLiteral("%1 [%2]").arg(QFileInfo(entry.source).fileName()).arg(entry.index);
    if (entry.kind == Entry::Kind::Data)
        return entry.path;
    return QFileInfo(entry.path).fileName();
}

QString render(const Entry& entry, bool* failed, const Extractor* extractor)
{
    *failed = false;
    const QString rule = separator();
    QString out;
    out += rule + QLatin1Char('\n') + TerminalText::sanitize(entry.path) + QLatin1Char('\n') + rule + QLatin1Char('\n');
    if (entry.kind == Entry::Kind::Problem) {
        *failed = true;
        out += errorLine(entry.path, entry.problem) + QLatin1Char('\n');
        return out;
    }
    QByteArray data;
    // GMime read a message from the input, even when the model refused it
    // for an address: its attachments are still there to extract.
    bool hasMessage = false;
    try {
        std::unique_ptr<MimeMessage> message;
        QString noMessage;
        if (entry.kind == Entry::Kind::File) {
            message.reset(EmlParser::parseFile(entry.path));
            if (!message)
                noMessage = plico::missingMessageReason(entry.path);
        } else {
            // A Data or mbox entry whose bytes cannot be read returns before extraction, since
            // there is nothing to extract from.
            if (!EntryInput::messageBytes(entry, &data, &noMessage)) {
                *failed = true;
                out += errorLine(entry.path, noMessage) + QLatin1Char('\n');
                return out;
            }
            // data lives outside the try block so that extraction below can reuse the same bytes.
            message.reset(EmlParser::parseData(data));
            if (!message)
                noMessage = plico::missingDataReason(data);
        }
        if (!message) {
            *failed = true;
            out += errorLine(entry.path, noMessage) + QLatin1Char('\n');
            return out;
        }
        hasMessage = true;
        appendReport(*message, out);
    } catch (Exception& e) {
        *failed = true;
        // Lines already appended remain in the output, and the error line follows them, for
        // example completing an address line that is only partly written.
        hasMessage = true;
        out += errorLine(entry.path, e.detail()) + QLatin1Char('\n');
    }
    if (extractor && hasMessage) {
        // The extractor parses the input again on its own, independently of EmlParser's model, so
        // attachments are reached even when that model threw.
        const ExtractionResult extraction = entry.kind == Entry::Kind::File
                                                ? extractor->extractFile(entry.path, extractionName(entry))
                                                : extractor->extractData(data, extractionName(entry));
        for (const ExtractedPart& part : extraction.written)
            out += TerminalText::sanitize(Extractor::formatLine(part)) + QLatin1Char('\n');
        for (const QString& error : extraction.errors)
            out += errorLine(entry.path, error) + QLatin1Char('\n');
        // A single lost part marks the entry as failed, even when the report itself came out
        // whole.
        if (extraction.failed())
            *failed = true;
    }
    return out;
}

} // namespace ReportWriter
