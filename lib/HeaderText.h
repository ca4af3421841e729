#pragma once

// Internal to libplico: not installed, not exported.

#include <QByteArray>
#include <QString>

typedef struct _GMimeHeaderList GMimeHeaderList;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeParserOptions GMimeParserOptions;
typedef struct _GMimePart GMimePart;
typedef struct _InternetAddressList InternetAddressList;

/**
 * Header text as RFC 2047 section 6.2 reads it, where the installed GMime
 * does not: some GMime releases join adjacent base64 encoded words of one
 * charset before decoding them and stop at the first word's "=" padding, so
 * "=?UTF-8?B?YWI=?= =?UTF-8?B?Y2Q=?=" reads "ab" instead of "abcd".
 *
 * Every function answers GMime's own result unless the installed GMime has
 * that fault (found out once per process, on first use, thread-safely) and
 * the raw header holds such a run of words whose reading it changes. The
 * repair rewrites each run into one encoded word carrying the joined decoded
 * bytes, then lets GMime decode as usual. Static only; nothing throws.
 * options may be null (GMime's defaults) everywhere.
 */
class HeaderText
{
public:
    HeaderText() = delete;

    /** True when the installed GMime stops at the padding of a joined word. */
    static bool gmimeTruncatesJoinedWords();

    /**
     * raw with every affected run of encoded words rewritten; a null array
     * when there is nothing to repair (or the installed GMime is right).
     */
    static QByteArray repairedRaw(const char* raw, GMimeParserOptions* options);

    /** The decoded, unfolded value of the index-th header of headers; GMime's value unless repaired. */
    static QString headerValue(GMimeHeaderList* headers, int index, GMimeParserOptions* options);
    /** The message's subject, null when it has none. */
    static QString subject(GMimeMessage* message, GMimeParserOptions* options);
    /**
     * The address list of the header named name ("From", "To", …) of
     * message: GMime's list (borrowed, do not unref) in gmimeList, or, when
     * the header needed repair, a new list parsed from the repaired text,
     * returned with its one reference for the caller to release. Returns the
     * list to read either way; may be null.
     */
    static InternetAddressList* addressList(GMimeMessage* message, const char* name, InternetAddressList* gmimeList,
                                            GMimeParserOptions* options, InternetAddressList** owned);
    /** The part's file name (disposition filename, else content-type name); null when none. */
    static QString filename(GMimePart* part, GMimeParserOptions* options);
};
