#pragma once

#include "FullEmailAddress.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "plico_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// GMime's types, declared here so that this header does not pull in GMime.
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;
typedef struct _GMimePart GMimePart;
typedef struct _InternetAddressList InternetAddressList;

/**
 * Turns one EML file into a MimeMessage through GMime, then releases every
 * GMime object it made. Static operations only; no state between calls.
 *
 * The process must have called g_mime_init() before the first parse.
 */
class PLICO_EXPORT EmlParser
{
public:
    EmlParser() = delete;

    /**
     * Parses the file at path. Returns a new message that the caller owns and
     * deletes, or null when the file cannot be opened or GMime builds no
     * message from it. Throws Exception when a From, To, Cc, Bcc or Reply-To
     * mailbox is malformed; nothing is returned or leaked then.
     */
    static MimeMessage* parseFile(const QString& path);
    /**
     * Parses a message held in memory (read from standard input, cut out of
     * an mbox): the same result as parseFile on a file of these bytes. Null
     * for empty data or when GMime builds no message; throws as parseFile.
     */
    static MimeMessage* parseData(const QByteArray& data);

    /** Subject, message ID, date, then From, Sender, To, Cc, Bcc, Reply-To. Throws as parseFile. */
    static void extractMessageHeaders(GMimeMessage* gmimeMessage, MimeMessage* message);
    /** The part for object and, for a multipart, its whole subtree. Never null. */
    static std::shared_ptr<MimePart> parseObject(GMimeObject* object);
    /** Copies every header of object into part (a later one replaces an earlier one of the same name). */
    static void extractPartHeaders(GMimeObject* object, std::shared_ptr<MimePart> part);
    /** The transfer-decoded content of a leaf part; empty when it has none. */
    static QByteArray extractContent(GMimePart* part);

    /** One value per entry, in order; empty for a null list. Throws Exception for a malformed mailbox. */
    static QList<FullEmailAddress> parseAddressList(InternetAddressList* list);
    /** A mailbox is validated (throws when malformed); a group or null entry gives its name only. */
    static FullEmailAddress parseAddress(InternetAddress* address);
};
