/*
 * Builds the library's version strings from constants fixed at compile time.
 */
#include "plico.h"

#include "plico_version.h"

#include <cstdint>
#include <string>

namespace {

// Each macro initialises a std::string, so it must expand to something std::string accepts, such
// as a string literal.
const std::string kMajor = PLICO_VERSION_MAJOR;
const std::string kMinor = PLICO_VERSION_MINOR;
const std::string kPatch = PLICO_VERSION_PATCH;
// Year, month, day, hour, minute of the build.
constexpr std::int64_t kBuild = 202605202021;

} // namespace

Plico::Plico() = default;

QString Plico::version()
{
    return QStringLiteral("%1.%2.%3")
        .arg(QString::fromUtf8(kMajor.c_str()), QString::fromUtf8(kMinor.c_str()), QString::fromUtf8(kPatch.c_str()));
}

QString Plico::build()
{
    // std::to_string writes the 64-bit number in decimal, with no separators.
    return QStringLiteral("%1").arg(QString::fromStdString(std::to_string(kBuild)));
}

QString Plico::fullVersion()
{
    // Joined as the version, a space, then the build in parentheses.
    const QString buildNumber = build();
    const QString versionNumber = version();
    return QStringLiteral("%1 (%2)").arg(versionNumber, buildNumber);
}
