#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Starts the report program beside this one with the password as its single
// argument and returns at once; explains the problem when it is missing.
void LaunchReport(QWidget *parent);

QString reportProgramPath(const QString &programDir);

// Tests replace how a program is started.
using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void setProcessStarter(ProcessStarter starter);
