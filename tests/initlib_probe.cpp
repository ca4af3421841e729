// Child process for tst_initlib. The library's start-up runs once per
// process, when the core application object is first built, so every
// scenario needs a fresh process whose environment the suite chooses.
//
//   initlib_probe language        builds the application and prints which
//                                 bundle answers
//   initlib_probe once            builds a second application, then calls
//                                 plicoCleanup() and plicoInit() again
//   initlib_probe unregistered    unregisters the library's resource before
//                                 the application exists
//   initlib_probe broken FILE     as unregistered, with a broken English
//                                 bundle linked into this probe; then
//                                 analyses FILE
//
// Output lines are "name=value" on standard output.

#include "EmlParser.h"
#include "Exception.h"
#include "InitLib.h"
#include "LangBundle.h"
#include "MimeMessage.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTextStream>

#include <gmime/gmime.h>

#include <cstdio>
#include <memory>

namespace {

QTextStream out(stdout);

void printUndefined(const char* name)
{
    out << name << '=' << Translator::getInstance()->string(QStringLiteral("Undefined")) << Qt::endl;
}

int language(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    printUndefined("undefined");
    out << "system=" << QLocale::system().name() << Qt::endl;
    return 0;
}

int once(int argc, char** argv)
{
    auto first = std::make_unique<QCoreApplication>(argc, argv);
    printUndefined("first");
    // A bundle inserted later answers first: if start-up loaded its bundle
    // again, the marker would be hidden.
    Translator::getInstance()->insertBundle(
        std::make_shared<LangBundle>(QStringLiteral("plico"), QStringLiteral("en_US"),
                                     QHash<QString, QString>{{QStringLiteral("Undefined"), QStringLiteral("marker")}}));
    first.reset();
    QCoreApplication second(argc, argv);
    printUndefined("second");
    plicoCleanup();
    plicoInit();
    printUndefined("reinit");
    plicoEnsureInit();
    printUndefined("ensure");
    return 0;
}

bool bundleInResources()
{
    return QFile::exists(QStringLiteral(":/resources/lang/plico_en_US.lang"));
}

int unregistered(int argc, char** argv)
{
    out << "cleanup=" << qCleanupResources_plico() << Qt::endl;
    out << "before=" << bundleInResources() << Qt::endl;
    QCoreApplication app(argc, argv);
    out << "after=" << bundleInResources() << Qt::endl;
    printUndefined("undefined");
    return 0;
}

int broken(int argc, char** argv)
{
    // The library's resource goes; start-up registers it again, now behind
    // the broken bundle that this probe carries under the same path.
    qCleanupResources_plico();
    QCoreApplication app(argc, argv);
    g_mime_init();
    printUndefined("undefined");
    try {
        LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), QStringLiteral("en_US"));
        out << "detail=" << Qt::endl;
    } catch (Exception& e) {
        out << "detail=" << e.detail() << Qt::endl;
    }
    std::unique_ptr<MimeMessage> message(EmlParser::parseFile(QString::fromLocal8Bit(argv[2])));
    if (!message)
        return 2;
    out << "plain=" << message->plainTextBody().size() << Qt::endl;
    out << "html=" << message->htmlBody().size() << Qt::endl;
    out << "structure=" << Qt::endl << message->partsStructure();
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // Only the broken case keeps the probe's own bundle; elsewhere the probe
    // carries the library's resource alone, like any program.
    if (mode != "broken")
        Q_CLEANUP_RESOURCE(initlib_probe_broken_bundle);
    if (mode == "language")
        return language(argc, argv);
    if (mode == "once")
        return once(argc, argv);
    if (mode == "unregistered")
        return unregistered(argc, argv);
    if (mode == "broken" && argc > 2)
        return broken(argc, argv);
    std::fprintf(stderr, "usage: initlib_probe language|once|unregistered|broken FILE\n");
    return 64;
}
