// Prints the MIME structure of each message named on the command line, the
// error of each one that cannot be analysed, the tally of both as a Tally
// object signals it, then the library's version.
// Built only against the installed headers and libraries.

// GLib's headers use "signals" as a name, and this program keeps Qt's
// keywords (see Tally.h): they come before any Qt header.
#include <gmime/gmime.h>

#include <plico/EmlParser.h>
#include <plico/Exception.h>
#include <plico/MimeMessage.h>
#include <plico/plico.h>

#include "Tally.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();

    QTextStream out(stdout);
    Tally tally;
    QString last;
    QObject::connect(&tally, &Tally::changed, [&last](int analysed, int failed) {
        last = QStringLiteral("tally: %1 analysed, %2 failed").arg(analysed).arg(failed);
    });
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        try {
            std::unique_ptr<MimeMessage> message(EmlParser::parseFile(path));
            if (message)
                out << message->partsStructure();
            else
                out << "no message: " << path << Qt::endl;
            tally.record(message != nullptr);
        } catch (Exception& e) {
            // Thrown inside libplico, caught here by its installed type.
            out << "error: " << e.detail() << Qt::endl;
            tally.record(false);
        }
    }
    out << last << Qt::endl;
    out << "libplico " << Plico::fullVersion() << Qt::endl;
    return 0;
}
