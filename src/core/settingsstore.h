#pragma once
#include <QString>

// The per-user store of string values addressed by application, section and key.
namespace SettingsStore {
QString get(const QString &application, const QString &section, const QString &key,
            const QString &defaultValue);
void save(const QString &application, const QString &section, const QString &key,
          const QString &value);

// The one flag the program keeps: the diary has a password.
bool passwordFlagSet();
void setPasswordFlag();
void clearPasswordFlag();
} // namespace SettingsStore
