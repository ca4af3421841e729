/*
 * Initialises the library once per process: a Qt pre-routine registered at load time calls
 * plicoInit, whose std::call_once runs initialiseLibrary to register the embedded resources, pick
 * a language and load that bundle into the Translator singleton. Other static objects register the
 * resources at load and release them at exit, and a cleanup object's destructor calls
 * plicoCleanup, which only clears INITIALIZED.
 */
#include "InitLib.h"

#include "Exception.h"
#include "LangBundle.h"
#include "Log.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <mutex>

namespace {

std::once_flag INIT_FLAG;
bool INITIALIZED = false;

void plicoAutoInit()
{
    plicoInit();
}

void initialiseLibrary()
{
    INITIALIZED = true;
    qInitResources_plico();

    const QStringList languages = Log::languages();
    QString language = QString::fromUtf8(qgetenv("LANG"));
    if (language.isEmpty()) {
        language = QLocale::system().name();
    } else {
        // fr_FR.UTF-8 names the language fr_FR.
        const qsizetype dot = language.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            language.truncate(dot);
    }
    // Exact, case-sensitive match only: LANG=de_DE.UTF-8 gives de_DE, kept if Log::languages()
    // lists it, else en_US.
    if (!languages.contains(language, Qt::CaseSensitive))
        language = QStringLiteral("en_US");

    Translator* translator = Translator::getInstance();
    try {
        std::shared_ptr<LangBundle> bundle =
            LangBundle::load(QStringLiteral(":resources/lang"), QStringLiteral("plico"), language);
        translator->insertBundle(bundle);
    } catch (Exception& e) {
        // The library goes on without a bundle: its texts are then the keys.
        QMessageLogger().critical("Echec de chargement de la ressource de langue par défaut de la librairie plico");
        QMessageLogger().critical() << e.detail();
    }
}

// Load-time registration, in this order: Qt start-up hook, exit-time
// cleanup, embedded resource.
struct LoadTimeRegistration
{
    LoadTimeRegistration() { qAddPreRoutine(plicoAutoInit); }
};
const LoadTimeRegistration loadTimeRegistration;

} // namespace

cleanup::~cleanup()
{
    plicoCleanup();
}

namespace {

cleanup cleanup_guard;

struct ResourceRegistration
{
    ResourceRegistration() { qInitResources_plico(); }
    ~ResourceRegistration() { qCleanupResources_plico(); }
};
const ResourceRegistration resourceRegistration;

} // namespace

void plicoInit()
{
    // Concurrent callers wait for the first run; if it throws, the flag stays unset and a later
    // call runs it again.
    std::call_once(INIT_FLAG, initialiseLibrary);
}

void plicoEnsureInit()
{
    static bool initialized = false;
    if (!initialized) {
        initialized = true;
        plicoInit();
    }
}

void plicoCleanup()
{
    if (INITIALIZED)
        INITIALIZED = false;
}
