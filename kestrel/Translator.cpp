/*
 * Keeps one process-wide list of bundles, newest first, and answers each key from the first bundle
 * that holds it.
 */
#include "Translator.h"

#include "Exception.h"
#include "LangBundle.h"

Translator* Translator::getInstance()
{
    static Translator instance;
    return &instance;
}

void Translator::insertBundle(std::shared_ptr<LangBundle> bundle)
{
    if (!bundle)
        throw Exception(QStringLiteral("void Translator::insertBundle(std::shared_ptr<LangBundle>) -> null bundle"),
                        std::shared_ptr<Exception>());
    // Prepending puts the newest bundle first, so it answers first in string().
    m_bundles.prepend(std::move(bundle));
}

QString Translator::string(const QString& key)
{
    for (const auto& bundle : std::as_const(m_bundles)) {
        if (bundle->contains(key))
            return bundle->text(key);
    }
    // Returning the key itself keeps a missing translation visible.
    return key;
}

void Translator::clear()
{
    m_bundles.clear();
}
