// Prints the JSON object of each file named on the command line, one line
// each, for the schema check.

#include "MessageJson.h"

#include <QCoreApplication>
#include <QFile>

#include <gmime/gmime.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_mime_init();
    for (int i = 1; i < argc; ++i) {
        const QByteArray line = plico::inspectFileJson(QFile::decodeName(argv[i])) + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    }
    return 0;
}
