// Feeds arbitrary bytes to the EML parser as a file, then reads the message
// the way postsifter's report does, so that every accessor the program uses
// runs on whatever the parser managed to build.

#include "EmlParser.h"
#include "Exception.h"
#include "FullEmailAddress.h"
#include "MessageJson.h"
#include "MimeMessage.h"
#include "MimePart.h"
#include "Text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <gmime/gmime.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The input file, rewritten for each run. The parser only takes a path.
char g_path[] = "/tmp/fuzz_emlparser-XXXXXX.eml";
int g_fd = -1;

// Keeps the result alive so the compiler cannot drop the call.
volatile std::size_t g_sink = 0;

void consume(const QString& text)
{
    g_sink = g_sink + static_cast<std::size_t>(text.size());
}

void exerciseAddress(FullEmailAddress& address)
{
    try {
        consume(address.toString(false));
    } catch (Exception& e) {
        consume(e.detail());
    }
    consume(address.toBase64());
}

void exerciseAddresses(QList<FullEmailAddress> addresses)
{
    for (FullEmailAddress& address : addresses)
        exerciseAddress(address);
}

void exercisePart(const std::shared_ptr<MimePart>& part)
{
    if (!part)
        return;
    g_sink =
        g_sink + part->isMultipart() + part->isInline() + part->isText() + part->isAttachment() + part->isInlineImage();
    consume(part->metadata());
    const QList<std::shared_ptr<MimePart>> children = part->children();
    for (const auto& child : children)
        exercisePart(child);
}

void exerciseMessage(MimeMessage& message)
{
    consume(message.subject());
    consume(message.messageID());
    consume(Text::frenchDateTime(message.date(), QStringLiteral(" - "), false, true));
    exerciseAddresses(message.from());
    exerciseAddresses(message.to());
    exerciseAddresses(message.cc());
    exerciseAddresses(message.bcc());
    exerciseAddresses(message.replyTo());
    FullEmailAddress sender = message.sender();
    exerciseAddress(sender);
    consume(message.plainTextBody());
    consume(message.htmlBody());
    consume(message.partsStructure());
    exercisePart(message.rootPart());
}

void removeInputFile()
{
    if (g_fd >= 0)
        ::unlink(g_path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The report's language and time zone, fixed so that runs are comparable.
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    // Never destroyed: the application object lives as long as the process.
    new QCoreApplication(*argc, *argv);
    g_mime_init();
    // A GLib critical is a call GMime refused: treat it as a finding.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));

    g_fd = ::mkstemps(g_path, 4);
    if (g_fd < 0) {
        std::perror("mkstemps");
        std::abort();
    }
    std::atexit(removeInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::perror("writing the input file");
        std::abort();
    }

    // The JSON description never fails, whatever the input: every string
    // in it must come out, escaped, on one line.
    const QByteArray json = plico::inspectDataJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QStringLiteral("input"));
    if (json.isEmpty() || json.contains('\n'))
        std::abort();

    std::unique_ptr<MimeMessage> message;
    try {
        message.reset(EmlParser::parseFile(QString::fromLocal8Bit(g_path)));
    } catch (Exception& e) {
        // A malformed address: the program's error line.
        consume(e.detail());
        return 0;
    }
    if (message)
        exerciseMessage(*message);
    return 0;
}
