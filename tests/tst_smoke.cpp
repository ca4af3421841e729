/*
 * Runs the program with no arguments and checks that it finishes, exits with status 0 and ends its
 * output with the no-files message.
 */
#include "testutil.h"

#include <QtTest>

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutArguments()
    {
        const testutil::RunResult run = testutil::runPostsifter({});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.endsWith("Il n'y a aucun fichier \xc3\xa0 analyser.\n"));
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
