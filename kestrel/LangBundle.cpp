/*
 * Reads one language bundle file into a hash from key to text and answers lookups on it. load()
 * builds the path, reads the whole file, checks the header line against the requested module and
 * language, and parses each later line; any problem goes through fail(), which throws Exception.
 * The constructor only stores the three values, and the accessors only read them.
 */
#include "LangBundle.h"

#include "Exception.h"

#include <QFile>

namespace {

// Every load error message starts with this signature, followed by the bundle path and the reason.
const char* const kLoadSignature =
    "static std::shared_ptr<LangBundle> LangBundle::load(const QString&, const QString&, const QString&) -> ";

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw Exception(QString::fromLatin1(kLoadSignature) + QStringLiteral("language bundle [%1]: %2").arg(path, why),
                    std::shared_ptr<Exception>());
}

QString chopCarriageReturn(QString line)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

} // namespace

std::shared_ptr<LangBundle> LangBundle::load(const QString& dir, const QString& module, const QString& lang)
{
    QString path = dir;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // For example, dir ":resources/lang", module "core" and lang "fr_FR" give
    // ":resources/lang/core_fr_FR.lang", because a missing slash is added first.
    path += module + QLatin1Char('_') + lang + QStringLiteral(".lang");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, QStringLiteral("cannot open the file (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();

    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A final line feed ends the last line; it does not open an empty one.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        fail(path, QStringLiteral("the file is empty"));

    QString header = chopCarriageReturn(lines.first());
    // A leading byte order mark is dropped so that a file saved with one still matches the
    // expected header.
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    const QString expected = QStringLiteral("module=%1;lang=%2").arg(module, lang);
    if (header != expected)
        fail(path, QStringLiteral("bad header line [%1], expected [%2]").arg(header, expected));

    QHash<QString, QString> texts;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = chopCarriageReturn(lines.at(i));
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            fail(path, QStringLiteral("line %1 is not a \"Key=text\" entry: [%2]").arg(i + 1).arg(line));
        // Only the first "=" splits the line, so the text may itself contain "=". A key that
        // appears again later replaces the earlier text.
        texts.insert(line.left(eq), line.mid(eq + 1));
    }
    return std::make_shared<LangBundle>(module, lang, texts);
}

LangBundle::LangBundle(const QString& module, const QString& lang, const QHash<QString, QString>& texts)
    : m_module(module)
    , m_language(lang)
    , m_texts(texts)
{
}

QString LangBundle::module() const
{
    return m_module;
}
QString LangBundle::language() const
{
    return m_language;
}
bool LangBundle::contains(const QString& key) const
{
    return m_texts.contains(key);
}
QString LangBundle::text(const QString& key) const
{
    return m_texts.value(key);
}

QStringList LangBundle::keys() const
{
    QStringList keys = m_texts.keys();
    // A hash has no stable order, so the keys are sorted to give callers a fixed one.
    keys.sort();
    return keys;
}
