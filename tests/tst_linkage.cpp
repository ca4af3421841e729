/*
 * Runs readelf and nm on the built libplico, libkestrel and postsifter binaries and checks the
 * text they print with regular expressions: needed libraries and RUNPATH, symbols left undefined,
 * and which symbols are exported. runTool is the only way any case reaches a tool, and it returns
 * an empty string on any failure, so each case first checks that the output is not empty. The
 * binary paths are fixed at compile time from build macros. The last case compares the language
 * bundles compiled into the resources with their source files.
 */
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

namespace {

// Each path is spliced into a string literal from a macro at compile time, so the tests read the
// binaries of the build they were compiled with.
const QString kPlico = QStringLiteral(PLICO_BINARY_DIR "/lib/libplico.so.1");
const QString kKestrel = QStringLiteral(PLICO_BINARY_DIR "/lib/libkestrel.so.1");
const QString kPostsifter = QStringLiteral(POSTSIFTER_PATH);

// Waits at most 60000 ms; a timeout, a crash or a nonzero exit code all give an empty string,
// which callers take as failure. Only standard output is returned; standard error is dropped. A
// tool that succeeds but prints nothing also looks like a failure.
QString runTool(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// readelf's dynamic entries, in the order it prints them; ok is false when readelf gave no output.
struct DynamicSection
{
    QStringList needed;
    QStringList runpath;
    bool ok = false;
};

// -W keeps each entry on one unwrapped line. A line such as "(NEEDED) Shared library:
// [libQt6Core.so.6]" adds libQt6Core.so.6 to needed. The run-path pattern accepts both the RUNPATH
// and RPATH tags and also an empty bracket. Each entry keeps its whole bracket text, so a
// colon-separated list stays a single string.
DynamicSection dynamicSection(const QString& binary)
{
    DynamicSection section;
    const QString out = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), binary});
    section.ok = !out.isEmpty();
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    static const QRegularExpression runpath(
        QStringLiteral("\\((?:RUNPATH|RPATH)\\)\\s+Library r(?:un)?path: \\[([^\\]]*)\\]"));
    for (auto it = needed.globalMatch(out); it.hasNext();)
        section.needed << it.next().captured(1);
    for (auto it = runpath.globalMatch(out); it.hasNext();)
        section.runpath << it.next().captured(1);
    return section;
}

// The C and C++ runtime that any program brings along (and, in a sanitizer
// build, the sanitizers' own runtime).
bool isRuntimeLibrary(const QString& name)
{
    // Anchored at both ends, so a whole soname must match. libstdc++.so.6 matches and
    // libstdc++.so.7 does not. The ld-linux branch takes an architecture suffix followed by any
    // version number.
    static const QRegularExpression runtime(QStringLiteral(
        "^(libstdc\\+\\+\\.so\\.6|libm\\.so\\.6|libgcc_s\\.so\\.1|libc\\.so\\.6|ld-linux[-\\w.]*\\.so\\.\\d+"
        "|libasan\\.so\\.\\d+|libubsan\\.so\\.\\d+)$"));
    return runtime.match(name).hasMatch();
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot ending in _data fills the rows for
// the slot of the same name without that suffix.
class TestLinkage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // libplico takes GMime and libkestrel from the program that loads it, so
    // a program can pick their builds; it names only Qt Core and the runtime.
    void libraryNeedsOnlyQtCoreAndRuntime()
    {
        // Qt Core must be present, and every other entry must be a runtime library. A GMime or
        // libkestrel entry fails the test and names itself in the message.
        const DynamicSection section = dynamicSection(kPlico);
        QVERIFY2(section.ok, "readelf failed on libplico");
        QVERIFY(section.needed.contains(QStringLiteral("libQt6Core.so.6")));
        for (const QString& name : section.needed) {
            QVERIFY2(name == QLatin1String("libQt6Core.so.6") || isRuntimeLibrary(name),
                     qPrintable(QStringLiteral("unexpected needed library %1").arg(name)));
        }
        // Exactly one run-path entry is allowed, and it must be the library's own directory. Both
        // an RPATH and a RUNPATH entry, or a longer list, would fail here.
        QCOMPARE(section.runpath, QStringList{QStringLiteral("$ORIGIN")});
    }

    void programNeedsItsLibraries()
    {
        // The program must name all four libraries, and extra entries are allowed. Its run path
        // points to the lib directory beside the directory of the program.
        const DynamicSection section = dynamicSection(kPostsifter);
        QVERIFY2(section.ok, "readelf failed on postsifter");
        for (const char* name : {"libplico.so.1", "libkestrel.so.1", "libgmime-3.0.so.0", "libQt6Core.so.6"})
            QVERIFY2(section.needed.contains(QLatin1String(name)), name);
        QCOMPARE(section.runpath, QStringList{QStringLiteral("$ORIGIN/../lib")});
    }

    // Left unresolved in libplico, so they must come from the loading program
    // and not be linked in statically.
    void libraryLeavesGmimeAndKestrelUndefined_data()
    {
        // Two C names from GMime and GObject, and the mangled forms of the Translator and
        // LangBundle entry points that exportsItsEntryPoints looks up in demangled form in
        // libkestrel.
        QTest::addColumn<QString>("symbol");
        QTest::newRow("GMime parser") << QStringLiteral("g_mime_parser_construct_message");
        QTest::newRow("GObject release") << QStringLiteral("g_object_unref");
        QTest::newRow("translator") << QStringLiteral("_ZN10Translator11getInstanceEv");
        QTest::newRow("bundle loading") << QStringLiteral("_ZN10LangBundle4loadERK7QStringS2_S2_");
    }

    void libraryLeavesGmimeAndKestrelUndefined()
    {
        // nm runs without -C here, so names stay mangled like the data rows. The pattern allows an
        // optional "@version" suffix. Exactly one line must match, so a missing symbol fails, and
        // so does one listed twice.
        QFETCH(QString, symbol);
        const QString undefined =
            runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--undefined-only"), kPlico});
        QVERIFY2(!undefined.isEmpty(), "nm failed on libplico");
        QVERIFY2(undefined.split(QLatin1Char('\n'))
                         .filter(QRegularExpression(
                             QStringLiteral("^\\s*U %1(@.*)?$").arg(QRegularExpression::escape(symbol))))
                         .size()
                     == 1,
                 qPrintable(symbol));
    }

    // One type identity for Exception: each binary that throws it exports
    // its type information, so the dynamic linker merges the copies.
    void exceptionTypeInfoIsExported_data()
    {
        // Both libraries must each export the type information of Exception.
        QTest::addColumn<QString>("binary");
        QTest::newRow("libplico") << kPlico;
        QTest::newRow("libkestrel") << kKestrel;
    }

    void exceptionTypeInfoIsExported()
    {
        // _ZTI9Exception is the mangled name of Exception's type information. Type letters V, W, u
        // and D accept a weak object, a weak symbol, a unique global or initialized data.
        // MultilineOption makes ^ and $ match at each line of nm's output.
        QFETCH(QString, binary);
        const QString defined =
            runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), binary});
        QVERIFY2(!defined.isEmpty(), "nm failed");
        static const QRegularExpression typeInfo(QStringLiteral("^[0-9a-f]+ [VWuD] _ZTI9Exception$"),
                                                 QRegularExpression::MultilineOption);
        QVERIFY(typeInfo.match(defined).hasMatch());
    }

    // Hidden visibility: a library exports its documented classes and entry
    // points, nothing else (no instantiation of a Qt or standard template,
    // no helper of an anonymous namespace).
    void exportsOnlyItsInterface_data()
    {
        // classes are prefixes: a symbol counts as theirs if it is one of them, or one of them
        // followed by "::". functions must match a whole demangled signature exactly. libkestrel
        // has no free functions to allow.
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QStringList>("functions");

        QTest::newRow("libplico")
            << kPlico << QStringList{QStringLiteral("EmailAddress"),      QStringLiteral("FullEmailAddress"),
                                     QStringLiteral("EmlParser"),         QStringLiteral("MimeMessage"),
                                     QStringLiteral("MimePart"),          QStringLiteral("Plico"),
                                     QStringLiteral("Exception"),         QStringLiteral("cleanup"),
                                     QStringLiteral("plico::OrderedJson")}
            << QStringList{QStringLiteral("plicoInit()"),
                           QStringLiteral("plicoEnsureInit()"),
                           QStringLiteral("plicoCleanup()"),
                           QStringLiteral("qInitResources_plico()"),
                           QStringLiteral("qCleanupResources_plico()"),
                           QStringLiteral("plico::inspectFile(QString const&)"),
                           QStringLiteral("plico::inspectFileJson(QString const&)"),
                           QStringLiteral("plico::inspectFileOrdered(QString const&)"),
                           QStringLiteral("plico::inspectData(QByteArray const&, QString const&)"),
                           QStringLiteral("plico::inspectDataJson(QByteArray const&, QString const&)"),
                           QStringLiteral("plico::inspectDataOrdered(QByteArray const&, QString const&)"),
                           QStringLiteral("plico::missingMessageReason(QString const&)"),
                           QStringLiteral("plico::missingDataReason(QByteArray const&)")};
        QTest::newRow("libkestrel") << kKestrel
                                    << QStringList{QStringLiteral("Translator"), QStringLiteral("LangBundle"),
                                                   QStringLiteral("Log"), QStringLiteral("Text"),
                                                   QStringLiteral("Exception")}
                                    << QStringList{};
    }

    void exportsOnlyItsInterface()
    {
        QFETCH(QString, binary);
        QFETCH(QStringList, classes);
        QFETCH(QStringList, functions);

        // -C demangles, so symbols are compared in the readable form used by the data rows.
        const QString defined = runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                                               QStringLiteral("-C"), binary});
        QVERIFY2(!defined.isEmpty(), "nm failed");
        // Escaped so that "::" and other characters match literally once the names are joined with
        // '|'. EmlParser::parseFile(QString const&) matches through EmlParser followed by "::",
        // while a name such as EmlParserX would not.
        QStringList escaped;
        for (const QString& name : std::as_const(classes))
            escaped << QRegularExpression::escape(name);
        // A member, or the type information or vtable of one of the classes.
        const QRegularExpression member(
            QStringLiteral("^(?:(?:typeinfo|typeinfo name|vtable) for )?(?:%1)(?:::|$)").arg(escaped.join(u'|')));
        // Not ours to hide: the ODR indicators AddressSanitizer adds next to
        // exported data, and the type information of Qt's own exported
        // (non-template) classes that UndefinedBehaviorSanitizer's vptr check
        // makes the compiler emit.
        static const QRegularExpression tolerated(
            QStringLiteral("^(?:__odr_asan\\..+|(?:typeinfo|typeinfo name) for Q[A-Za-z]+)$"));
        // Each defined-only line is an address, one type letter and a name; a line of any other
        // shape fails and shows its text.
        static const QRegularExpression line(QStringLiteral("^[0-9a-f]+ \\S (.+)$"));
        QStringList stray;
        // SkipEmptyParts drops the empty piece after nm's final line break.
        for (const QString& text : defined.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            const QString symbol = m.captured(1);
            // Every stray symbol is collected before the check, so one failure lists them all.
            if (!functions.contains(symbol) && !member.match(symbol).hasMatch() && !tolerated.match(symbol).hasMatch())
                stray << symbol;
        }
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("exported beyond the interface:\n") + stray.join(u'\n')));
    }

    // The other side: hiding must not take away what programs call.
    void exportsItsEntryPoints_data()
    {
        // Each row pairs a binary with one demangled symbol that programs need it to export.
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("start-up") << kPlico << QStringLiteral("plicoInit()");
        QTest::newRow("start-up once") << kPlico << QStringLiteral("plicoEnsureInit()");
        QTest::newRow("clean-up") << kPlico << QStringLiteral("plicoCleanup()");
        QTest::newRow("resource registration") << kPlico << QStringLiteral("qInitResources_plico()");
        QTest::newRow("resource unregistration") << kPlico << QStringLiteral("qCleanupResources_plico()");
        QTest::newRow("clean-up guard") << kPlico << QStringLiteral("cleanup::~cleanup()");
        QTest::newRow("parser") << kPlico << QStringLiteral("EmlParser::parseFile(QString const&)");
        QTest::newRow("address meta-object") << kPlico << QStringLiteral("EmailAddress::staticMetaObject");
        QTest::newRow("address assignment") << kPlico << QStringLiteral("EmailAddress::operator=(EmailAddress const&)");
        QTest::newRow("version") << kPlico << QStringLiteral("Plico::fullVersion()");
        QTest::newRow("translator") << kKestrel << QStringLiteral("Translator::getInstance()");
        QTest::newRow("bundle loading") << kKestrel
                                        << QStringLiteral(
                                               "LangBundle::load(QString const&, QString const&, QString const&)");
        QTest::newRow("Base64 of text") << kKestrel << QStringLiteral("Text::stringFromBase64(QString const&)");
    }

    void exportsItsEntryPoints()
    {
        QFETCH(QString, binary);
        QFETCH(QString, symbol);
        const QString defined = runTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                                               QStringLiteral("-C"), binary});
        QVERIFY2(!defined.isEmpty(), "nm failed");
        // Built per row because it depends on the symbol, and escaped so parentheses and '&' match
        // literally. The letters T, W, V, D, B, R and u cover code, weak symbols and objects,
        // data, bss, read-only data and unique globals, so data such as staticMetaObject passes as
        // well as functions.
        const QRegularExpression exported(
            QStringLiteral("^[0-9a-f]+ [TWVDBRu] %1$").arg(QRegularExpression::escape(symbol)),
            QRegularExpression::MultilineOption);
        QVERIFY2(exported.match(defined).hasMatch(), qPrintable(symbol));
    }

    void embeddedBundles_data()
    {
        // The byte sizes are exact, so any edit to a bundle must update its row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("English") << QStringLiteral("plico_en_US.lang") << qint64(298);
        QTest::newRow("French") << QStringLiteral("plico_fr_FR.lang") << qint64(328);
    }

    void embeddedBundles()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        // The ':' prefix reads from Qt's resource system, so the bundle must be registered in this
        // test process.
        QFile resource(QStringLiteral(":resources/lang/") + name);
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray bytes = resource.readAll();
        QCOMPARE(bytes.size(), size);
        // Rejects a leading UTF-8 byte-order mark. The next checks require LF line ends only, a
        // final line break and no blank line.
        QVERIFY2(!bytes.startsWith("\xef\xbb\xbf"), "byte-order mark");
        QVERIFY2(!bytes.contains('\r'), "carriage return");
        QVERIFY(bytes.endsWith('\n'));
        QVERIFY2(!bytes.contains("\n\n"), "blank line");
        // The compiled resource is the source file, byte for byte.
        QFile source(QStringLiteral(PLICO_SOURCE_DIR "/lib/resources/lang/") + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, source.readAll());
    }
};

// Creates a QCoreApplication rather than a GUI application before running the slots.
QTEST_GUILESS_MAIN(TestLinkage)
#include "tst_linkage.moc"
