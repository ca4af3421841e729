/*
 * Lists the language codes the system supports: English, then French.
 */
#include "Log.h"

QStringList Log::languages()
{
    return {QStringLiteral("en_US"), QStringLiteral("fr_FR")};
}
