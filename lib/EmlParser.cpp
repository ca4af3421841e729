#include "EmlParser.h"

#include "GObjectRef.h"
#include "HeaderText.h"

#include <gmime/gmime.h>

namespace {

QString fromGmime(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A write-only GMime stream that appends to a QByteArray. Decoding a part
// into it leaves the bytes where the model keeps them, instead of in a
// memory stream's buffer that would then be copied: a large attachment is
// held once, not twice. The GType name is global to the process, hence the
// prefix.
struct PlicoByteArraySink
{
    GMimeStream parent;
    QByteArray* target;
};

struct PlicoByteArraySinkClass
{
    GMimeStreamClass parentClass;
};

G_DEFINE_TYPE(PlicoByteArraySink, plico_byte_array_sink, GMIME_TYPE_STREAM)

ssize_t sinkRead(GMimeStream*, char*, size_t)
{
    return -1;
}

ssize_t sinkWrite(GMimeStream* stream, const char* buffer, size_t length)
{
    PlicoByteArraySink* sink = reinterpret_cast<PlicoByteArraySink*>(stream);
    sink->target->append(buffer, static_cast<qsizetype>(length));
    stream->position += static_cast<gint64>(length);
    return static_cast<ssize_t>(length);
}

int sinkFlush(GMimeStream*)
{
    return 0;
}

int sinkClose(GMimeStream*)
{
    return 0;
}

gboolean sinkEos(GMimeStream*)
{
    return TRUE;
}

int sinkReset(GMimeStream* stream)
{
    stream->position = 0;
    return 0;
}

gint64 sinkSeek(GMimeStream*, gint64, GMimeSeekWhence)
{
    return -1;
}

gint64 sinkTell(GMimeStream* stream)
{
    return stream->position;
}

gint64 sinkLength(GMimeStream* stream)
{
    return stream->position;
}

GMimeStream* sinkSubstream(GMimeStream*, gint64, gint64)
{
    return nullptr;
}

void plico_byte_array_sink_class_init(PlicoByteArraySinkClass* klass)
{
    GMimeStreamClass* streamClass = GMIME_STREAM_CLASS(klass);
    streamClass->read = sinkRead;
    streamClass->write = sinkWrite;
    streamClass->flush = sinkFlush;
    streamClass->close = sinkClose;
    streamClass->eos = sinkEos;
    streamClass->reset = sinkReset;
    streamClass->seek = sinkSeek;
    streamClass->tell = sinkTell;
    streamClass->length = sinkLength;
    streamClass->substream = sinkSubstream;
}

void plico_byte_array_sink_init(PlicoByteArraySink* sink)
{
    sink->target = nullptr;
}

GMimeStream* newByteArraySink(QByteArray* target)
{
    auto* sink = static_cast<PlicoByteArraySink*>(g_object_new(plico_byte_array_sink_get_type(), nullptr));
    g_mime_stream_construct(GMIME_STREAM(sink), 0, -1);
    sink->target = target;
    return GMIME_STREAM(sink);
}

// The one path from a stream to a model, for a file and for bytes in memory.
// Takes over the stream's reference.
MimeMessage* messageFromStream(GMimeStream* source)
{
    GObjectRef<GMimeMessage> gmimeMessage;
    {
        GObjectRef<GMimeStream> stream(source);
        if (!stream)
            return nullptr;
        // The input is released as soon as the message is built from it.
        GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        gmimeMessage.reset(g_mime_parser_construct_message(parser.get(), nullptr));
    }
    if (!gmimeMessage)
        return nullptr;

    std::unique_ptr<MimeMessage> message(new MimeMessage(nullptr));
    EmlParser::extractMessageHeaders(gmimeMessage.get(), message.get());
    message->setRootPart(EmlParser::parseObject(g_mime_message_get_mime_part(gmimeMessage.get())));
    return message.release();
}

} // namespace

MimeMessage* EmlParser::parseFile(const QString& path)
{
    return messageFromStream(g_mime_stream_file_open(path.toUtf8().constData(), "r", nullptr));
}

MimeMessage* EmlParser::parseData(const QByteArray& data)
{
    // The memory stream keeps its own copy of the bytes.
    return messageFromStream(g_mime_stream_mem_new_with_buffer(data.constData(), static_cast<size_t>(data.size())));
}

void EmlParser::extractMessageHeaders(GMimeMessage* gmimeMessage, MimeMessage* message)
{
    const QString subject = HeaderText::subject(gmimeMessage, nullptr);
    if (!subject.isNull())
        message->setSubject(subject);
    if (const char* messageID = g_mime_message_get_message_id(gmimeMessage))
        message->setMessageID(QString::fromUtf8(messageID));
    if (GDateTime* date = g_mime_message_get_date(gmimeMessage)) {
        // The instant, shown in local time; the written offset is not kept.
        message->setDate(QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date)));
    }

    // Each list as GMime reads it, or re-read where GMime cuts joined encoded words short.
    auto addresses = [gmimeMessage](const char* header, GMimeAddressType type, InternetAddressList** owned) {
        return HeaderText::addressList(gmimeMessage, header, g_mime_message_get_addresses(gmimeMessage, type), nullptr,
                                       owned);
    };
    InternetAddressList* owned = nullptr;
    auto parseField = [&](const char* header, GMimeAddressType type) {
        InternetAddressList* list = addresses(header, type, &owned);
        GObjectRef<InternetAddressList> release(owned);
        return parseAddressList(list);
    };

    message->setFrom(parseField("From", GMIME_ADDRESS_TYPE_FROM));

    // The sender is taken unchecked, and only from a first entry that is a mailbox.
    InternetAddressList* senders = addresses("Sender", GMIME_ADDRESS_TYPE_SENDER, &owned);
    GObjectRef<InternetAddressList> releaseSenders(owned);
    if (senders && internet_address_list_length(senders) > 0) {
        InternetAddress* first = internet_address_list_get_address(senders, 0);
        if (first && INTERNET_ADDRESS_IS_MAILBOX(first)) {
            FullEmailAddress sender(*INTERNET_ADDRESS_MAILBOX(first), nullptr);
            message->setSender(sender);
        }
    }

    message->setTo(parseField("To", GMIME_ADDRESS_TYPE_TO));
    message->setCc(parseField("Cc", GMIME_ADDRESS_TYPE_CC));
    message->setBcc(parseField("Bcc", GMIME_ADDRESS_TYPE_BCC));
    message->setReplyTo(parseField("Reply-To", GMIME_ADDRESS_TYPE_REPLY_TO));
}

QList<FullEmailAddress> EmlParser::parseAddressList(InternetAddressList* list)
{
    QList<FullEmailAddress> result;
    if (!list)
        return result;
    const int count = internet_address_list_length(list);
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(parseAddress(internet_address_list_get_address(list, i)));
    return result;
}

FullEmailAddress EmlParser::parseAddress(InternetAddress* address)
{
    if (!address || !INTERNET_ADDRESS_IS_MAILBOX(address)) {
        // A group (or nothing): its name and no address, unchecked.
        return FullEmailAddress(address, nullptr);
    }
    FullEmailAddress value(nullptr);
    if (const char* name = internet_address_get_name(address))
        value.setDisplayName(QString::fromUtf8(name));
    if (const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))
        value.setEmail(QString::fromUtf8(addr));
    return value;
}

std::shared_ptr<MimePart> EmlParser::parseObject(GMimeObject* object)
{
    auto part = std::make_shared<MimePart>(nullptr);
    if (!object)
        return part;

    if (GMimeContentType* contentType = g_mime_object_get_content_type(object)) {
        if (char* mimeType = g_mime_content_type_get_mime_type(contentType)) {
            part->setContentType(QString::fromUtf8(mimeType));
            g_free(mimeType);
        }
        if (const char* charset = g_mime_content_type_get_parameter(contentType, "charset"))
            part->setCharset(QString::fromUtf8(charset));
    }
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object)) {
        if (const char* value = g_mime_content_disposition_get_disposition(disposition))
            part->setDisposition(QString::fromUtf8(value));
    }

    extractPartHeaders(object, part);

    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            part->appendSubpart(parseObject(g_mime_multipart_get_part(multipart, i)));
    } else if (GMIME_IS_PART(object)) {
        GMimePart* leaf = GMIME_PART(object);
        const QString filename = HeaderText::filename(leaf, nullptr);
        if (!filename.isNull())
            part->setFilename(filename);
        if (const char* contentID = g_mime_part_get_content_id(leaf))
            part->setContentID(QString::fromUtf8(contentID));
        part->setContent(extractContent(leaf));
    }
    return part;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is part of libplico.so.1
void EmlParser::extractPartHeaders(GMimeObject* object, std::shared_ptr<MimePart> part)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    if (!headers)
        return;
    for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        if (!header)
            continue;
        part->appendHeader(fromGmime(g_mime_header_get_name(header)), fromGmime(g_mime_header_get_value(header)));
    }
}

QByteArray EmlParser::extractContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return QByteArray();
    QByteArray content;
    // Decoding never makes content longer (base64, quoted-printable, uuencode
    // all shrink; 7bit, 8bit and binary keep the length), so the encoded
    // length is enough room for the whole decoded content.
    if (GMimeStream* encoded = g_mime_data_wrapper_get_stream(wrapper)) {
        const gint64 length = g_mime_stream_length(encoded);
        if (length > 0)
            content.reserve(static_cast<qsizetype>(length));
    }
    GObjectRef<GMimeStream> stream(newByteArraySink(&content));
    // Writing the wrapper removes the transfer encoding (base64, quoted-printable).
    g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
    if (content.isEmpty())
        return QByteArray();
    return content;
}
