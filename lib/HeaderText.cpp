/*
 * Works around GMime releases that lose the text after the '=' padding of adjacent base64 encoded
 * words, by rewriting the raw header before GMime decodes it. A one-time probe in
 * gmimeTruncatesJoinedWords() gates every repair. When repair is on, joinPaddedRuns() finds runs
 * of same-charset base64 words separated only by whitespace, decodes each word on its own and
 * re-encodes the joined bytes as one word. Each public function compares the repaired reading with
 * GMime's own (decoded text, address entries through compareLists, or a disposition or
 * content-type parameter) and answers the repaired one only when it differs. Every GMime
 * allocation is freed or unreferenced before returning, except a reparsed address list handed to
 * the caller through owned.
 */
#include "HeaderText.h"

#include <QList>
#include <QRegularExpression>

#include <cstring>

#include <gmime/gmime.h>

namespace {

// Takes over a string that GMime allocated for its caller.
QString takeGmimeText(char* text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    // GMime's string is freed on every path, after conversion; g_free accepts null.
    g_free(text);
    return result;
}

// The unfolded (and trimmed) text, decoded as GMime decodes a header value.
QString decodeText(const QByteArray& raw, GMimeParserOptions* options)
{
    // Unfolding removes the line breaks of a folded header, so the encoded words reach the decoder
    // on one line.
    char* unfolded = g_mime_utils_header_unfold(raw.constData());
    QString decoded = takeGmimeText(g_mime_utils_header_decode_text(options, unfolded));
    g_free(unfolded);
    return decoded;
}

// The same unfolding without decoding, for text that goes on to GMime's address or parameter
// parsers.
QByteArray unfold(const QByteArray& raw)
{
    char* unfolded = g_mime_utils_header_unfold(raw.constData());
    QByteArray result(unfolded);
    g_free(unfolded);
    return result;
}

// An encoded word (RFC 2047 section 2), its charset without an RFC 2231
// language suffix, its encoding and its payload. One per thread: callers may
// inspect messages from several threads at once.
const QRegularExpression& encodedWordPattern()
{
    // The capture groups are: 1 the charset, 2 an optional '*' language suffix (matched but
    // dropped), 3 the encoding letter, 4 the payload. Neither the charset nor the payload may
    // contain '?' or whitespace.
    static thread_local const QRegularExpression pattern(
        QStringLiteral("=\\?([^?*\\s]+)(\\*[^?\\s]*)?\\?([BbQq])\\?([^?\\s]*)\\?="));
    return pattern;
}

// Also true for an empty span, so two words with nothing between them still form a run.
bool onlyLinearWhitespace(QStringView text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// start and end are character offsets of the whole encoded word in the Latin-1 text. payload is
// still the encoded text, not yet decoded.
struct Word
{
    qsizetype start;
    qsizetype end;
    QString charset;
    bool base64;
    QByteArray payload;
};

// Rewrites each run of adjacent base64 words of one charset, where a word
// before the last carries "=" padding, into one word of the joined bytes.
// The text is handled as Latin-1 so that every byte maps to one character
// and back, whatever 8-bit bytes the header holds.
QByteArray joinPaddedRuns(const QByteArray& raw)
{
    const QString text = QString::fromLatin1(raw);
    QList<Word> words;
    QRegularExpressionMatchIterator it = encodedWordPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        words.append(Word{match.capturedStart(), match.capturedEnd(), match.captured(1),
                          match.captured(3).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0,
                          match.captured(4).toLatin1()});
    }

    QString result;
    qsizetype copied = 0;
    bool changed = false;
    // Runs never overlap. Each pass extends from first while the next word qualifies, then resumes
    // after last. A Q word, or a base64 word followed by another charset or by text other than
    // whitespace, is a run of one.
    for (qsizetype first = 0; first < words.size();) {
        qsizetype last = first;
        while (last + 1 < words.size() && words[first].base64 && words[last + 1].base64
               && words[last + 1].charset.compare(words[first].charset, Qt::CaseInsensitive) == 0
               && onlyLinearWhitespace(QStringView(text).mid(words[last].end, words[last + 1].start - words[last].end)))
            ++last;
        // Only padding before the last word of a run triggers a rewrite. Padding on the last word
        // alone does not, and a run of one word never does.
        bool padded = false;
        for (qsizetype i = first; i < last; ++i)
            padded = padded || words[i].payload.endsWith('=');
        if (padded) {
            QByteArray joined;
            // Decoding aborts at the first malformed payload, and the whole run is then left
            // exactly as it was.
            bool decodable = true;
            for (qsizetype i = first; i <= last && decodable; ++i) {
                const auto decoded =
                    QByteArray::fromBase64Encoding(words[i].payload, QByteArray::AbortOnBase64DecodingErrors);
                decodable = decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
                joined += decoded.decoded;
            }
            if (decodable) {
                // Copies the text between the previous rewrite and this run, then writes one
                // replacement word that carries the first word's charset.
                result += QStringView(text).mid(copied, words[first].start - copied);
                result += QLatin1String("=?") + words[first].charset + QLatin1String("?B?")
                          + QString::fromLatin1(joined.toBase64()) + QLatin1String("?=");
                copied = words[last].end;
                changed = true;
            }
        }
        first = last + 1;
    }
    // A null array tells callers that nothing changed, which is kept distinct from an empty
    // header.
    if (!changed)
        return QByteArray();
    result += QStringView(text).mid(copied);
    // toLatin1 gives back the original bytes, because every character came either from fromLatin1
    // or from ASCII base64.
    return result.toLatin1();
}

enum class ListDifference { Entries, Names, None };

// How the reading of a repaired header differs from GMime's: other entries
// (or addresses), only other names, or not at all.
ListDifference compareLists(InternetAddressList* repaired, InternetAddressList* original)
{
    // Entries outranks Names. A different count, a different mailbox-or-group kind or different
    // address text returns at once, while a differing name is only remembered and the scan goes
    // on. Groups are compared member by member, recursively.
    const int count = internet_address_list_length(original);
    if (internet_address_list_length(repaired) != count)
        return ListDifference::Entries;
    ListDifference difference = ListDifference::None;
    for (int i = 0; i < count; ++i) {
        InternetAddress* a = internet_address_list_get_address(repaired, i);
        InternetAddress* b = internet_address_list_get_address(original, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a) != INTERNET_ADDRESS_IS_MAILBOX(b))
            return ListDifference::Entries;
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            if (qstrcmp(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)),
                        internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(b)))
                != 0)
                return ListDifference::Entries;
        } else if (INTERNET_ADDRESS_IS_GROUP(a) && INTERNET_ADDRESS_IS_GROUP(b)) {
            const ListDifference members = compareLists(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)),
                                                        internet_address_group_get_members(INTERNET_ADDRESS_GROUP(b)));
            if (members == ListDifference::Entries)
                return members;
            if (members == ListDifference::Names)
                difference = ListDifference::Names;
        }
        // qstrcmp treats two null names as equal and a null name against a non-null name as
        // different.
        if (qstrcmp(internet_address_get_name(a), internet_address_get_name(b)) != 0)
            difference = ListDifference::Names;
    }
    return difference;
}

// Returns the last header of that name, compared case-insensitively, together with how many there
// are. Callers use the count to refuse to act when the name repeats.
GMimeHeader* headerNamed(GMimeHeaderList* headers, const char* name, int* count)
{
    GMimeHeader* found = nullptr;
    *count = 0;
    const int total = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < total; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* headerName = header ? g_mime_header_get_name(header) : nullptr;
        if (headerName && g_ascii_strcasecmp(headerName, name) == 0) {
            found = header;
            ++*count;
        }
    }
    return found;
}

// Parses value as a Content-Disposition or a Content-Type and reads one parameter from it. The
// result is null when parsing fails or the parameter is absent, and the parsed object is released
// here.
QString parameterOf(const QByteArray& value, const char* parameter, bool disposition, GMimeParserOptions* options)
{
    QString result;
    if (disposition) {
        if (GMimeContentDisposition* parsed = g_mime_content_disposition_parse(options, value.constData())) {
            if (const char* text = g_mime_content_disposition_get_parameter(parsed, parameter))
                result = QString::fromUtf8(text);
            g_object_unref(parsed);
        }
    } else if (GMimeContentType* parsed = g_mime_content_type_parse(options, value.constData())) {
        if (const char* text = g_mime_content_type_get_parameter(parsed, parameter))
            result = QString::fromUtf8(text);
        g_object_unref(parsed);
    }
    return result;
}

// The value of parameter in the repaired header of object named headerName;
// null when that header needs no repair, has no such parameter, or the
// repair does not change the parameter's reading.
QString repairedParameter(GMimeObject* object, const char* headerName, const char* parameter, bool disposition,
                          GMimeParserOptions* options)
{
    int count = 0;
    GMimeHeader* header = headerNamed(g_mime_object_get_header_list(object), headerName, &count);
    const char* raw = header ? g_mime_header_get_raw_value(header) : nullptr;
    // Requires exactly one header of that name, with an encoded word in its raw value.
    if (!raw || count != 1 || !std::strstr(raw, "=?"))
        return QString();
    const QByteArray repaired = joinPaddedRuns(QByteArray(raw));
    if (repaired.isNull())
        return QString();
    QString value = parameterOf(unfold(repaired), parameter, disposition, options);
    // The same unfolded raw text is parsed without the rewrite, so only a change in the
    // parameter's reading counts.
    if (value == parameterOf(unfold(QByteArray(raw)), parameter, disposition, options))
        return QString();
    return value;
}

} // namespace

bool HeaderText::gmimeTruncatesJoinedWords()
{
    // Asked once; GMime's answer does not change while the process runs.
    static const bool truncates = [] {
        // Decodes a fixed pair of padded UTF-8 base64 words with default options. Any result other
        // than "abcd", or no result at all, counts as the fault.
        char* decoded = g_mime_utils_header_decode_text(nullptr, "=?UTF-8?B?YWI=?= =?UTF-8?B?Y2Q=?=");
        const bool wrong = !decoded || qstrcmp(decoded, "abcd") != 0;
        g_free(decoded);
        return wrong;
    }();
    return truncates;
}

QByteArray HeaderText::repairedRaw(const char* raw, GMimeParserOptions* options)
{
    // The cheap checks run first: a missing raw value, a GMime without the fault, or no "=?" all
    // skip the regex scan.
    if (!raw || !gmimeTruncatesJoinedWords() || !std::strstr(raw, "=?"))
        return QByteArray();
    const QByteArray original(raw);
    QByteArray repaired = joinPaddedRuns(original);
    if (repaired.isNull())
        return QByteArray();
    // Only a repair that changes the reading counts.
    if (decodeText(repaired, options) == decodeText(original, options))
        return QByteArray();
    return repaired;
}

QString HeaderText::headerValue(GMimeHeaderList* headers, int index, GMimeParserOptions* options)
{
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, index);
    if (!header)
        return QString();
    const QByteArray repaired = repairedRaw(g_mime_header_get_raw_value(header), options);
    // Without a repair, GMime's already decoded value is returned as it is.
    if (repaired.isNull()) {
        const char* value = g_mime_header_get_value(header);
        return value ? QString::fromUtf8(value) : QString();
    }
    return decodeText(repaired, options);
}

QString HeaderText::subject(GMimeMessage* message, GMimeParserOptions* options)
{
    const char* subject = g_mime_message_get_subject(message);
    if (!subject)
        return QString();
    QString gmimeSubject = QString::fromUtf8(subject);
    if (!gmimeTruncatesJoinedWords())
        return gmimeSubject;
    // The Subject header whose reading GMime keeps as the subject.
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    // Looks for the Subject header whose decoded value equals GMime's subject. When there are
    // several Subject headers, only the one GMime chose gets repaired.
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = header ? g_mime_header_get_name(header) : nullptr;
        const char* value = header ? g_mime_header_get_value(header) : nullptr;
        if (!name || !value || g_ascii_strcasecmp(name, "Subject") != 0 || qstrcmp(value, subject) != 0)
            continue;
        const QByteArray repaired = repairedRaw(g_mime_header_get_raw_value(header), options);
        return repaired.isNull() ? gmimeSubject : decodeText(repaired, options);
    }
    return gmimeSubject;
}

InternetAddressList* HeaderText::addressList(GMimeMessage* message, const char* name, InternetAddressList* gmimeList,
                                             GMimeParserOptions* options, InternetAddressList** owned)
{
    *owned = nullptr;
    // *owned was cleared first, so it is non-null only on the one path that returns a new list.
    if (!gmimeList || !gmimeTruncatesJoinedWords())
        return gmimeList;
    int count = 0;
    GMimeHeader* header = headerNamed(g_mime_object_get_header_list(GMIME_OBJECT(message)), name, &count);
    // Several headers of one name are GMime's business: left as they are.
    if (!header || count != 1)
        return gmimeList;
    const char* raw = g_mime_header_get_raw_value(header);
    if (!raw || !std::strstr(raw, "=?"))
        return gmimeList;
    const QByteArray repaired = joinPaddedRuns(QByteArray(raw));
    if (repaired.isNull())
        return gmimeList;
    // The new list is parsed from the unfolded repaired text. It is kept only when the entries
    // match GMime's and some name differs; otherwise it is released and GMime's list is returned.
    InternetAddressList* reparsed = internet_address_list_parse(options, unfold(repaired).constData());
    if (!reparsed)
        return gmimeList;
    // Taken only when it reads the same entries with some name changed.
    if (compareLists(reparsed, gmimeList) != ListDifference::Names) {
        g_object_unref(reparsed);
        return gmimeList;
    }
    *owned = reparsed;
    return reparsed;
}

QString HeaderText::filename(GMimePart* part, GMimeParserOptions* options)
{
    const char* filename = g_mime_part_get_filename(part);
    if (!filename)
        return QString();
    QString gmimeFilename = QString::fromUtf8(filename);
    if (!gmimeTruncatesJoinedWords())
        return gmimeFilename;
    GMimeObject* object = GMIME_OBJECT(part);
    // GMime's order: the disposition's filename, else the content type's name.
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    QString repaired;
    if (disposition && g_mime_content_disposition_get_parameter(disposition, "filename"))
        repaired = repairedParameter(object, "Content-Disposition", "filename", true, options);
    else
        repaired = repairedParameter(object, "Content-Type", "name", false, options);
    // Falls back to GMime's filename whenever repairedParameter answers null.
    return repaired.isNull() ? gmimeFilename : repaired;
}
