#include "plico.h"

#include <cstdint>
#include <string>

namespace {

const std::string kMajor = "1";
const std::string kMinor = "1";
const std::string kPatch = "0";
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
    return QStringLiteral("%1").arg(QString::fromStdString(std::to_string(kBuild)));
}

QString Plico::fullVersion()
{
    const QString buildNumber = build();
    const QString versionNumber = version();
    return QStringLiteral("%1 (%2)").arg(versionNumber, buildNumber);
}
