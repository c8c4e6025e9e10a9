/*
 * Reads and writes per-user string settings through QSettings in the platform's native format,
 * addressing each value as "section/key" under an application name. Each call builds its own
 * QSettings object, and writes are synced to storage before returning. The password flag functions
 * wrap these for one fixed application, section and key, where a missing key reads back as kUnset.
 */
#include "settingsstore.h"

#include <QSettings>

namespace SettingsStore {
namespace {
const QString kApplication = QStringLiteral("DOVAVIDE_VA");
const QString kSection = QStringLiteral("Startup");
const QString kPasswordFlag = QStringLiteral("DPAS_FLG");
const QString kUnset = QStringLiteral("ERROR");
} // namespace

QString get(const QString &application, const QString &section, const QString &key,
            const QString &defaultValue)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application);
    return settings.value(section + QLatin1Char('/') + key, defaultValue).toString();
}

void save(const QString &application, const QString &section, const QString &key,
          const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application);
    settings.setValue(section + QLatin1Char('/') + key, value);
    settings.sync();
}

bool passwordFlagSet()
{
    // Any value but the default counts as set, "0" included.
    return get(kApplication, kSection, kPasswordFlag, kUnset) != kUnset;
}

void setPasswordFlag()
{
    save(kApplication, kSection, kPasswordFlag, QStringLiteral("1"));
}

// Removes the key rather than saving some other value, since passwordFlagSet counts any stored
// value as set.
void clearPasswordFlag()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kApplication);
    settings.remove(kSection + QLatin1Char('/') + kPasswordFlag);
    settings.sync();
}

} // namespace SettingsStore
