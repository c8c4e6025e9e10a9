#pragma once
#include <QColor>
#include <QFont>

#include "core/password.h"
#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

// The colour and font dialogs, behind one seam that tests can answer.
// Cancelling is not an error: it gives nullopt. OK without a change gives
// the initial font itself, whatever the dialog could show of it.
namespace CommonDialog {
std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial);
std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial);

// A small masked box that asks for a new password once more; nullopt when
// cancelled.
std::optional<Password> askPasswordAgain(QWidget *parent);
// Overwrites the characters a masked box holds, in the box's own buffer, and
// empties it: a password typed there leaves no copy behind once taken.
// `alsoHeldBy`: how many texts of the box's owner share that buffer too.
void wipePasswordBox(QLineEdit *box, int alsoHeldBy = 0);

// A file to write, proposed at `proposed` (its folder and name), of one of
// the kinds `filters` lists ("PDF (*.pdf)"); nullopt when cancelled.
std::optional<QString> chooseSaveFile(QWidget *parent, const QString &title, const QString &proposed,
                                      const QString &filters);
// The folder files are proposed in: the user's documents folder, or the home
// folder while there is none.
QString documentsFolder();

void setColorHandler(std::function<std::optional<QColor>(const QColor &)> handler);
void setFontHandler(std::function<std::optional<QFont>(const QFont &)> handler);
void setPasswordAgainHandler(std::function<std::optional<QString>()> handler);
void setSaveFileHandler(std::function<std::optional<QString>(const QString &proposed)> handler);
} // namespace CommonDialog
