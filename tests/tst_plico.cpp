/*
 * Checks the version, the build string and their combined form "version (build)" as reported by
 * Plico.
 */
#include "plico.h"

#include <QtTest>

class TestPlico : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void version()
    {
        QCOMPARE(Plico::version(), QStringLiteral("1.1.0"));
        QCOMPARE(Plico::build(), QStringLiteral("202605202021"));
        QCOMPARE(Plico::fullVersion(), QStringLiteral("1.1.0 (202605202021)"));
    }
};

QTEST_GUILESS_MAIN(TestPlico)
#include "tst_plico.moc"
