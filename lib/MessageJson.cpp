/*
 * Builds the JSON report of one e-mail message read from a file or from bytes in memory.
 * inspectStream parses the stream with GMime under per-call parser options whose warning callback
 * fills a Context; appendMessage then writes subject, date, message ID, address lists, top-level
 * headers, bodies and the part tree, and partObject recurses into embedded messages through
 * appendMessage again. Defects found while writing, such as invalid addresses or an unparsable
 * date, follow the parser's warnings, which only the outermost message reports. A failed open or
 * parse yields an error object whose reason comes from a function called only then.
 */
#include "MessageJson.h"

#include "BodyLookup.h"

#include "EmlParser.h"
#include "FullEmailAddress.h"
#include "GObjectRef.h"
#include "HeaderText.h"
#include "MimePart.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

#include <gmime/gmime.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace plico {

namespace {

// One entry of the report's defects array, from a parser warning or from appendMessage's own
// checks; offset is a position in the input as GMime gives it.
struct Defect
{
    QString code;
    qint64 offset; // -1 when unknown
    QString item;  // null when none
};

// Everything one call collects; nothing is shared between calls.
struct Context
{
    // Borrowed from the ParserOptions in inspectStream, which frees it; HeaderText decodes headers
    // with it.
    GMimeParserOptions* options = nullptr;
    std::vector<Defect> parserDefects;
};

// Owns one GMimeParserOptions for the length of a call and frees it on destruction; copying is
// deleted so it is never freed twice.
class ParserOptions
{
public:
    ParserOptions()
        : m_options(g_mime_parser_options_new())
    {
    }
    ~ParserOptions() { g_mime_parser_options_free(m_options); }
    ParserOptions(const ParserOptions&) = delete;
    ParserOptions& operator=(const ParserOptions&) = delete;
    GMimeParserOptions* get() const { return m_options; }

private:
    GMimeParserOptions* m_options;
};

// One stable name per warning of GMime's parser.
QString warningCode(GMimeParserWarning warning)
{
    // Each listed value returns at once; any other value leaves the switch for the numbered code,
    // so 99 would give parser-warning-99.
    switch (warning) {
    case GMIME_WARN_DUPLICATED_HEADER:
        return QStringLiteral("duplicated-header");
    case GMIME_WARN_DUPLICATED_PARAMETER:
        return QStringLiteral("duplicated-parameter");
    case GMIME_WARN_UNENCODED_8BIT_HEADER:
        return QStringLiteral("unencoded-8bit-header");
    case GMIME_WARN_INVALID_CONTENT_TYPE:
        return QStringLiteral("invalid-content-type");
    case GMIME_WARN_INVALID_RFC2047_HEADER_VALUE:
        return QStringLiteral("invalid-rfc2047-header-value");
    case GMIME_WARN_MALFORMED_MULTIPART:
        return QStringLiteral("malformed-multipart");
    case GMIME_WARN_TRUNCATED_MESSAGE:
        return QStringLiteral("truncated-message");
    case GMIME_WARN_MALFORMED_MESSAGE:
        return QStringLiteral("malformed-message");
    case GMIME_CRIT_INVALID_HEADER_NAME:
        return QStringLiteral("invalid-header-name");
    case GMIME_CRIT_CONFLICTING_HEADER:
        return QStringLiteral("conflicting-header");
    case GMIME_CRIT_CONFLICTING_PARAMETER:
        return QStringLiteral("conflicting-parameter");
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
        return QStringLiteral("multipart-without-boundary");
    case GMIME_WARN_INVALID_PARAMETER:
        return QStringLiteral("invalid-parameter");
    case GMIME_WARN_INVALID_ADDRESS_LIST:
        return QStringLiteral("invalid-address-list");
    case GMIME_CRIT_NESTING_OVERFLOW:
        return QStringLiteral("nesting-overflow");
    case GMIME_WARN_PART_WITHOUT_CONTENT:
        return QStringLiteral("part-without-content");
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
        return QStringLiteral("part-without-headers-or-content");
    }
    // A value of a later GMime.
    return QStringLiteral("parser-warning-%1").arg(static_cast<int>(warning));
}

// Installed as the parser's warning callback with data pointing at the call's Context; records
// warnings in arrival order, folding any negative offset to -1 and keeping a null item as a null
// string.
void collectWarning(gint64 offset, GMimeParserWarning warning, const gchar* item, gpointer data)
{
    auto* context = static_cast<Context*>(data);
    context->parserDefects.push_back(
        Defect{warningCode(warning), offset < 0 ? -1 : offset, item ? QString::fromUtf8(item) : QString()});
}

OrderedJson defectObject(const Defect& defect)
{
    OrderedJson object = OrderedJson::object();
    object.insert(QStringLiteral("code"), defect.code);
    // An unknown offset is written as a default OrderedJson rather than as -1.
    object.insert(QStringLiteral("offset"), defect.offset < 0 ? OrderedJson() : OrderedJson(defect.offset));
    object.insert(QStringLiteral("item"), defect.item);
    return object;
}

QString fromGmime(const char* text)
{
    // A null C string gives a null QString, not an empty one, so callers can tell absent from
    // empty with isNull.
    return text ? QString::fromUtf8(text) : QString();
}

// The first header of headers with that name (any case); null when none.
GMimeHeader* findHeader(GMimeHeaderList* headers, const char* name)
{
    // A null list counts as empty; names compare by ASCII case, so date matches Date.
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* headerName = header ? g_mime_header_get_name(header) : nullptr;
        if (headerName && g_ascii_strcasecmp(headerName, name) == 0)
            return header;
    }
    return nullptr;
}

qint64 headerOffset(GMimeHeader* header)
{
    return header ? static_cast<qint64>(g_mime_header_get_offset(header)) : -1;
}

// The verdict that makes the text report refuse an address: the bare
// address against the library's pattern, then name and address together
// through GMime's parser.
bool addressIsValid(const QString& name, const QString& address)
{
    // A bare address that fails the pattern is refused before any FullEmailAddress is built.
    if (!EmailAddress::isEmailValid(address))
        return false;
    FullEmailAddress value(nullptr);
    value.setDisplayName(name);
    static_cast<EmailAddress&>(value).init(address);
    return value.isFullEmailValid();
}

// Groups recurse into their members with the same offset and defect list, so an invalid member is
// reported at the position of the header holding its group. Null entries and addresses of neither
// kind are left out of the array.
OrderedJson addressArray(InternetAddressList* list, qint64 offset, std::vector<Defect>& defects)
{
    OrderedJson array = OrderedJson::array();
    const int count = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (!address)
            continue;
        const QString name = fromGmime(internet_address_get_name(address));
        OrderedJson entry = OrderedJson::object();
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            // A group without a name gets an empty string, while a mailbox's empty name below
            // becomes a null string.
            entry.insert(QStringLiteral("group"), name.isNull() ? QString(QLatin1String("")) : name);
            entry.insert(
                QStringLiteral("members"),
                addressArray(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), offset, defects));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            QString addr = fromGmime(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            if (addr.isNull())
                addr = QLatin1String("");
            const bool valid = addressIsValid(name, addr);
            entry.insert(QStringLiteral("name"), name.isEmpty() ? QString() : name);
            entry.insert(QStringLiteral("address"), addr);
            entry.insert(QStringLiteral("valid"), valid);
            // Each invalid mailbox is both marked valid false and recorded as a defect whose item
            // is the address.
            if (!valid)
                defects.push_back(Defect{QStringLiteral("invalid-address"), offset, addr});
        } else {
            continue;
        }
        array.append(entry);
    }
    return array;
}

// Code points of the content read in its charset through GMime's iconv;
// UTF-8 when the charset is missing or unknown to iconv.
qint64 characterCount(const QByteArray& content, const QString& charset)
{
    QByteArray utf8;
    bool converted = false;
    const QByteArray name = charset.toLatin1();
    const char* iconvName = name.isEmpty() ? nullptr : g_mime_charset_iconv_name(name.constData());
    // A missing or unknown charset, or one iconv already names UTF-8, skips the filter and the
    // bytes are read as UTF-8; a filter that cannot be made does the same.
    if (iconvName && g_ascii_strcasecmp(iconvName, "UTF-8") != 0) {
        if (GMimeFilter* filter = g_mime_filter_charset_new(iconvName, "UTF-8")) {
            GObjectRef<GMimeStream> memory(g_mime_stream_mem_new());
            {
                GObjectRef<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
                g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter);
                // The filter stream holds its own reference once the filter is added, so this one
                // is dropped.
                g_object_unref(filter);
                g_mime_stream_write(filtered.get(), content.constData(), static_cast<size_t>(content.size()));
                g_mime_stream_flush(filtered.get());
            }
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
            utf8 = QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
            converted = true;
        }
    }
    const QString text = QString::fromUtf8(converted ? utf8 : content);
    qint64 count = 0;
    // QString holds UTF-16, so a character outside the BMP takes two units; skipping low
    // surrogates counts it once. For example, é followed by an emoji is three units and a count of
    // 2. Bytes that are not valid UTF-8 decode to U+FFFD and are counted as such.
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

OrderedJson bodyObject(const std::shared_ptr<MimePart>& root, const QString& mimeType)
{
    const std::shared_ptr<MimePart> part = findFirstBodyPart(root, mimeType);
    // An empty body is no body, as the report shows it.
    if (!part || part->content().isEmpty())
        return OrderedJson();
    // bytes is the size of the content as the part holds it and characters the count after
    // conversion: héllo in UTF-8 gives 6 bytes and 5 characters.
    const QByteArray content = part->content();
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("bytes"), static_cast<qint64>(content.size()));
    body.insert(QStringLiteral("characters"), characterCount(content, part->charset()));
    body.insert(QStringLiteral("charset"), part->charset());
    return body;
}

void appendMessage(OrderedJson& out, GMimeMessage* message, Context& context, bool withParserDefects);

// One part, from the GMime object and the model part made of it.
OrderedJson partObject(GMimeObject* object, const std::shared_ptr<MimePart>& part, Context& context)
{
    // The GMime object and the MimePart are walked together; the GMime type decides which extra
    // key appears: sha256 for a leaf, children for a multipart, message for an embedded message.
    OrderedJson result = OrderedJson::object();
    const QString contentType = part->contentType();
    // A null content type is written as an empty string, so this key always holds a string.
    result.insert(QStringLiteral("content_type"), contentType.isNull() ? QString(QLatin1String("")) : contentType);
    result.insert(QStringLiteral("charset"), part->charset());
    result.insert(QStringLiteral("disposition"), part->disposition());
    result.insert(QStringLiteral("filename"), part->filename());
    result.insert(QStringLiteral("header_count"), static_cast<qint64>(part->headesr().size()));
    const QByteArray content = part->content();
    result.insert(QStringLiteral("size"), static_cast<qint64>(content.size()));
    if (object && GMIME_IS_PART(object)) {
        result.insert(QStringLiteral("sha256"),
                      QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    } else if (object && GMIME_IS_MULTIPART(object)) {
        OrderedJson children = OrderedJson::array();
        const QList<std::shared_ptr<MimePart>> parts = part->children();
        const int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        // Children are paired by index and the loop stops at the shorter of the two lists, so
        // neither tree is read past its end.
        for (int i = 0; i < count && i < parts.size(); ++i)
            children.append(partObject(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), parts.at(i), context));
        result.insert(QStringLiteral("children"), children);
    } else if (object && GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* embedded = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) {
            OrderedJson inner = OrderedJson::object();
            // false: the parser's warnings belong to the whole input and are reported once, by the
            // outermost message.
            appendMessage(inner, embedded, context, false);
            result.insert(QStringLiteral("message"), inner);
        }
    }
    return result;
}

// The top-level headers in the order of the file: GMime keeps the
// Content-* ones on the top part, the others on the message.
OrderedJson headerArray(GMimeMessage* message, Context& context)
{
    struct Entry
    {
        qint64 offset;
        GMimeHeaderList* list;
        int index;
    };
    std::vector<Entry> entries;
    // At most two lists: the message's own headers, then those of its top part when it has one.
    GMimeHeaderList* lists[2] = {g_mime_object_get_header_list(GMIME_OBJECT(message)), nullptr};
    if (GMimeObject* top = g_mime_message_get_mime_part(message))
        lists[1] = g_mime_object_get_header_list(top);
    for (GMimeHeaderList* list : lists) {
        const int count = list ? g_mime_header_list_get_count(list) : 0;
        for (int i = 0; i < count; ++i)
            entries.push_back(Entry{headerOffset(g_mime_header_list_get_header_at(list, i)), list, i});
    }
    // stable_sort keeps list order among equal offsets, and headers with offset -1 sort first. For
    // example, message headers at 0 and 40 and a top-part Content-Type at 20 come out as 0, 20,
    // 40.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    OrderedJson array = OrderedJson::array();
    for (const Entry& entry : entries) {
        GMimeHeader* header = g_mime_header_list_get_header_at(entry.list, entry.index);
        if (!header)
            continue;
        OrderedJson object = OrderedJson::object();
        object.insert(QStringLiteral("name"), fromGmime(g_mime_header_get_name(header)));
        // The value is decoded by HeaderText with the call's options; a null result is written as
        // an empty string.
        const QString value = HeaderText::headerValue(entry.list, entry.index, context.options);
        object.insert(QStringLiteral("value"), value.isNull() ? QString(QLatin1String("")) : value);
        array.append(object);
    }
    return array;
}

void appendMessage(OrderedJson& out, GMimeMessage* message, Context& context, bool withParserDefects)
{
    std::vector<Defect> defects;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));

    out.insert(QStringLiteral("subject"), HeaderText::subject(message, context.options));

    OrderedJson date;
    GMimeHeader* dateHeader = findHeader(headers, "Date");
    // A date GMime can parse is written in ISO form with its own UTC offset: 7,200,000,000
    // microseconds divided by G_TIME_SPAN_SECOND gives 7200 seconds, shown as +02:00. A Date
    // header GMime cannot parse leaves date a default OrderedJson and adds an unparsable-date
    // defect with its raw value; no Date header at all adds nothing.
    if (GDateTime* parsed = g_mime_message_get_date(message)) {
        // The sender's own offset is kept, to the second.
        const int offset = static_cast<int>(g_date_time_get_utc_offset(parsed) / G_TIME_SPAN_SECOND);
        date =
            QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(parsed), Qt::OffsetFromUTC, offset).toString(Qt::ISODate);
    } else if (dateHeader) {
        defects.push_back(Defect{QStringLiteral("unparsable-date"), headerOffset(dateHeader),
                                 fromGmime(g_mime_header_get_value(dateHeader))});
    }
    out.insert(QStringLiteral("date"), date);
    out.insert(QStringLiteral("message_id"), fromGmime(g_mime_message_get_message_id(message)));

    struct AddressField
    {
        const char* key;
        const char* header;
        GMimeAddressType type;
    };
    const AddressField fields[] = {
        {"from", "From", GMIME_ADDRESS_TYPE_FROM},
        {"sender", "Sender", GMIME_ADDRESS_TYPE_SENDER},
        {"reply_to", "Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO},
        {"to", "To", GMIME_ADDRESS_TYPE_TO},
        {"cc", "Cc", GMIME_ADDRESS_TYPE_CC},
        {"bcc", "Bcc", GMIME_ADDRESS_TYPE_BCC},
    };
    for (const AddressField& field : fields) {
        InternetAddressList* owned = nullptr;
        // HeaderText may return a list it made itself through owned; the GObjectRef releases it
        // when the iteration ends, after addressArray has used it. Invalid addresses are reported
        // at the offset of the first header with that name.
        InternetAddressList* list = HeaderText::addressList(
            message, field.header, g_mime_message_get_addresses(message, field.type), context.options, &owned);
        GObjectRef<InternetAddressList> release(owned);
        out.insert(QLatin1String(field.key),
                   addressArray(list, headerOffset(findHeader(headers, field.header)), defects));
    }

    out.insert(QStringLiteral("headers"), headerArray(message, context));

    GMimeObject* top = g_mime_message_get_mime_part(message);
    // The model tree and the GMime object it comes from are both passed to partObject, which walks
    // them side by side; the body lookups use only the model tree.
    const std::shared_ptr<MimePart> root = EmlParser::parseObject(top);
    out.insert(QStringLiteral("text_body"), bodyObject(root, QStringLiteral("text/plain")));
    out.insert(QStringLiteral("html_body"), bodyObject(root, QStringLiteral("text/html")));
    out.insert(QStringLiteral("parts"), partObject(top, root, context));

    // GMime's warnings come last for the whole input: reading the parts
    // above may still have raised some.
    OrderedJson defectArray = OrderedJson::array();
    if (withParserDefects) {
        for (const Defect& defect : context.parserDefects)
            defectArray.append(defectObject(defect));
    }
    for (const Defect& defect : defects)
        defectArray.append(defectObject(defect));
    out.insert(QStringLiteral("defects"), defectArray);
}

OrderedJson errorObject(const QString& name, const QString& reason, const QString& detail)
{
    OrderedJson result = OrderedJson::object();
    result.insert(QStringLiteral("file"), name);
    result.insert(QStringLiteral("status"), QStringLiteral("error"));
    OrderedJson error = OrderedJson::object();
    error.insert(QStringLiteral("reason"), reason);
    error.insert(QStringLiteral("detail"), detail);
    result.insert(QStringLiteral("error"), error);
    return result;
}

// Builds the object from a stream whose reference it takes over; null
// stream or no message gives the error object with reason.
OrderedJson inspectStream(GMimeStream* source, const QString& name, const QString& openError,
                          const std::function<QString()>& reason)
{
    GObjectRef<GMimeStream> stream(source);
    // A null stream gives the error object at once, with openError as detail; reason is called
    // only on this and the no-message path, so its file checks run only on failure.
    if (!stream)
        return errorObject(name, reason(), openError);

    Context context;
    // Declared before the message: GMime objects may refer to the options
    // until they are released.
    ParserOptions options;
    context.options = options.get();
    // The callback keeps &context; context is declared before options, so it outlives every use of
    // that pointer.
    g_mime_parser_options_set_warning_callback(options.get(), collectWarning, &context);

    GObjectRef<GMimeMessage> message;
    {
        // The parser is released as soon as the message is built, and this function's stream
        // reference right after it.
        GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        message.reset(g_mime_parser_construct_message(parser.get(), options.get()));
    }
    stream.reset();
    if (!message)
        return errorObject(name, reason(), QStringLiteral("GMime's parser built no message from the input"));

    OrderedJson result = OrderedJson::object();
    result.insert(QStringLiteral("file"), name);
    result.insert(QStringLiteral("status"), QStringLiteral("ok"));
    appendMessage(result, message.get(), context, true);
    message.reset();
    return result;
}

QJsonObject toObject(const OrderedJson& value)
{
    return value.toJsonValue().toObject();
}

} // namespace

QString missingDataReason(const QByteArray& data)
{
    return data.isEmpty() ? QStringLiteral("fichier vide")
                          : QStringLiteral("aucun message n'a pu être lu dans ce fichier");
}

// Checks run in order and the first that applies wins: a missing path containing U+FFFD, a missing
// path, not a regular file (a directory, say), unreadable, zero size, then the generic reason for
// a readable file in which GMime found no message.
QString missingMessageReason(const QString& path)
{
    const QFileInfo info(path);
    // A name that is not UTF-8 reaches us decoded, with U+FFFD in place of
    // its bad bytes: it no longer names the file.
    if (!info.exists() && path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("nom de fichier non UTF-8, le fichier ne peut pas être ouvert");
    if (!info.exists())
        return QStringLiteral("fichier introuvable");
    if (!info.isFile())
        return QStringLiteral("ce n'est pas un fichier");
    if (!info.isReadable())
        return QStringLiteral("fichier illisible");
    if (info.size() == 0)
        return QStringLiteral("fichier vide");
    return QStringLiteral("aucun message n'a pu être lu dans ce fichier");
}

OrderedJson inspectFileOrdered(const QString& path)
{
    GError* error = nullptr;
    // The path is passed as UTF-8 bytes; on failure stream is null and the GError text becomes the
    // detail.
    GMimeStream* stream = g_mime_stream_file_open(path.toUtf8().constData(), "r", &error);
    QString openError;
    if (error) {
        openError = QStringLiteral("cannot open the file: ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    return inspectStream(stream, path, openError, [&path] { return missingMessageReason(path); });
}

OrderedJson inspectDataOrdered(const QByteArray& data, const QString& name)
{
    // No open step here, so openError is empty; the lambda refers to data, which outlives it
    // because reason is called within this call.
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.constData(), static_cast<size_t>(data.size()));
    return inspectStream(stream, name, QString(), [&data] { return missingDataReason(data); });
}

QByteArray inspectFileJson(const QString& path)
{
    return inspectFileOrdered(path).toJson();
}

QByteArray inspectDataJson(const QByteArray& data, const QString& name)
{
    return inspectDataOrdered(data, name).toJson();
}

QJsonObject inspectFile(const QString& path)
{
    return toObject(inspectFileOrdered(path));
}

QJsonObject inspectData(const QByteArray& data, const QString& name)
{
    return toObject(inspectDataOrdered(data, name));
}

} // namespace plico
