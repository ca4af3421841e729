/*
 * Checks that an Exception carries a detail text and an optional shared parent, and that copies
 * share that same parent. It checks that what() gives only the generic std::exception text. An
 * Exception thrown from the test binary, or from calls into EmailAddress, LangBundle and
 * Translator, must be caught alike as Exception, QException and std::exception. A data-driven test
 * picks a thrower by origin name and runs it three times, once per handler type.
 */
#include "EmailAddress.h"
#include "Exception.h"
#include "LangBundle.h"
#include "Translator.h"

#include <QtTest>

#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>

namespace {

using Thrower = std::function<void()>;

// Where the exception is thrown decides which binary's copy of the inline
// class raises it; handlers here must catch all of them alike.
Thrower thrower(const QString& origin)
{
    // Each branch returns a callable rather than throwing at once, so caughtByEveryBaseHandler can
    // raise the same origin again for each handler it tries.
    if (origin == QLatin1String("test binary")) {
        return [] { throw Exception(QStringLiteral("local failure"), std::shared_ptr<Exception>()); };
    }
    if (origin == QLatin1String("libplico")) {
        return [] {
            // A default-constructed address holds nothing; the data row expects email() to throw
            // with a detail that starts with its own signature.
            EmailAddress empty;
            empty.email();
        };
    }
    if (origin == QLatin1String("libkestrel load")) {
        return [] {
            // The data row expects this load to throw, for the locale xx_XX under the test data
            // folder.
            LangBundle::load(QStringLiteral(PLICO_TEST_DATA_DIR "/langbundle"), QStringLiteral("nothing"),
                             QStringLiteral("xx_XX"));
        };
    }
    // Any other origin, including the row named "libkestrel insert", passes a null bundle to the
    // translator's shared instance.
    return [] { Translator::getInstance()->insertBundle(nullptr); };
}

} // namespace

class TestException : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyParent()
    {
        Exception e(QStringLiteral("detail"), std::shared_ptr<Exception>());
        QVERIFY(!e.parent());
        QCOMPARE(e.detail(), QStringLiteral("detail"));
    }

    void parentIsTheSameObjectAndOutlivesTheException()
    {
        std::weak_ptr<Exception> watch;
        std::shared_ptr<Exception> held;
        {
            // Made through a shared pointer so that a weak pointer can watch when the cause is
            // destroyed.
            auto cause = std::make_shared<Exception>(QStringLiteral("cause"), std::shared_ptr<Exception>());
            watch = cause;
            Exception e(QStringLiteral("effect"), cause);
            QCOMPARE(e.parent().get(), cause.get());
            // Dropping the test's own reference leaves e's pointer as the only owner.
            cause.reset();
            // The exception alone keeps its parent alive.
            QVERIFY(!watch.expired());
            // Taken before e goes out of scope, so the parent's lifetime can still be followed
            // after the exception is gone.
            held = e.parent();
        }
        QVERIFY(!watch.expired());
        QCOMPARE(held->detail(), QStringLiteral("cause"));
        // Once this last reference goes, the weak pointer expires, which shows nothing else kept
        // the cause alive.
        held.reset();
        QVERIFY(watch.expired());
    }

    void copyKeepsDetailAndSharesParent()
    {
        auto cause = std::make_shared<Exception>(QStringLiteral("cause"), std::shared_ptr<Exception>());
        Exception original(QStringLiteral("effect"), cause);
        Exception copy(original);
        QCOMPARE(copy.detail(), QStringLiteral("effect"));
        // Comparing raw pointers shows that the copy points at the same parent object, not at a
        // copy of it.
        QCOMPARE(copy.parent().get(), cause.get());
    }

    void whatIsTheGenericTextNotTheDetail()
    {
        Exception e(QStringLiteral("the detail"), std::shared_ptr<Exception>());
        const std::exception& base = e;
        // Read through the base reference, what() must equal a plain std::exception's text, so the
        // detail never shows up in it.
        QCOMPARE(QByteArray(base.what()), QByteArray(std::exception().what()));
        QVERIFY(!QByteArray(base.what()).contains("the detail"));
    }

    void caughtByEveryBaseHandler_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("detailStart");
        QTest::newRow("thrown here") << QStringLiteral("test binary") << QStringLiteral("local failure");
        QTest::newRow("thrown in libplico")
            << QStringLiteral("libplico") << QStringLiteral("QString EmailAddress::email() -> ");
        QTest::newRow("thrown in libkestrel, missing bundle")
            << QStringLiteral("libkestrel load")
            << QStringLiteral("static std::shared_ptr<LangBundle> LangBundle::load(");
        QTest::newRow("thrown in libkestrel, null bundle")
            << QStringLiteral("libkestrel insert") << QStringLiteral("void Translator::insertBundle(");
    }

    void caughtByEveryBaseHandler()
    {
        QFETCH(QString, origin);
        QFETCH(QString, detailStart);
        // raise is called once per try block below, and each call throws a fresh exception.
        const Thrower raise = thrower(origin);

        try {
            raise();
            // Reached only when raise returns normally.
            QFAIL("nothing thrown");
        } catch (Exception& e) {
            QVERIFY2(e.detail().startsWith(detailStart), qPrintable(e.detail()));
            QVERIFY(!e.parent());
            // The dynamic type must be exactly Exception, not a subclass, whichever binary threw
            // it.
            QVERIFY(typeid(e) == typeid(Exception));
        }

        try {
            raise();
            QFAIL("nothing thrown");
        } catch (QException& e) {
            // Caught as QException, the object must still cast down to Exception.
            QVERIFY(dynamic_cast<Exception*>(&e));
        }

        try {
            raise();
            QFAIL("nothing thrown");
        } catch (std::exception& e) {
            QVERIFY(dynamic_cast<Exception*>(&e));
        }
    }
};

QTEST_GUILESS_MAIN(TestException)
#include "tst_exception.moc"
