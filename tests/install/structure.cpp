// Prints the MIME structure of each message named on the command line, the
// error of each one that cannot be analysed, then the library's version.
// Built only against the installed headers and libraries.

#include <plico/EmlParser.h>
#include <plico/Exception.h>
#include <plico/MimeMessage.h>
#include <plico/plico.h>

// After Qt's headers on purpose: GLib's must still compile.
#include <gmime/gmime.h>

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();

    QTextStream out(stdout);
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        try {
            std::unique_ptr<MimeMessage> message(EmlParser::parseFile(path));
            if (message)
                out << message->partsStructure();
            else
                out << "no message: " << path << Qt::endl;
        } catch (Exception& e) {
            // Thrown inside libplico, caught here by its installed type.
            out << "error: " << e.detail() << Qt::endl;
        }
    }
    out << "libplico " << Plico::fullVersion() << Qt::endl;
    return 0;
}
