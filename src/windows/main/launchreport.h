#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Starts the report program beside this one and returns at once; explains the
// problem when it is missing. The password reaches it on its standard input,
// never on its command line, which every local user can read.
void LaunchReport(QWidget *parent);

QString reportProgramPath(const QString &programDir);

// Tests replace how a program is started.
using ProcessStarter = std::function<bool(const QString &program, const QByteArray &input)>;
void setProcessStarter(ProcessStarter starter);
