/*
 * A dialog that chooses the enlarged view's background colour, text colour and font by trying them
 * on a sample text, starting from the saved settings. The colour and font dialogs change only the
 * sample's look; 設定 saves that look through SaveDisplaySettings and closes only when saving
 * succeeds, while キャンセル closes without saving. On closing, the enlarged view is activated, and its
 * onActivate loads the settings again. The dialog's placement is worked out against the enlarged
 * view when that view is open.
 */
#include "KAKUDAI_SET.h"
#include "KAKU_GREP.h"

#include "displaysettings.h"
#include "platform/commondialog.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

KAKUDAI_SET::KAKUDAI_SET(QWidget *parent) : FormWindow(WindowRegistry::nameOf<KAKUDAI_SET>(), 0, parent)
{
    setWindowTitle(QStringLiteral("拡大設定"));
    setButtons(Buttons::Close);
    setCanvasSize(5904, 2172);

    Text1 = new QPlainTextEdit(QStringLiteral("データベース"), canvas());
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("見本"));
    Twips::place(Text1, 120, 120, 4452, 1932);
    auto button = [this](const QString &name, const QString &caption, int top) {
        return addButton(name, caption, 4680, top, 1092, 372);
    };
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("背景色"), 120);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("文字色"), 480);
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("フォント"), 840);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("設定"), 1320);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("キャンセル"), 1680);
    setFocusOrder({Command3, Command4, Command5, Command1, Command2, Text1});

    connect(Command3, &QPushButton::clicked, this, [this] { chooseColour(true); });
    connect(Command4, &QPushButton::clicked, this, [this] { chooseColour(false); });
    connect(Command5, &QPushButton::clicked, this, &KAKUDAI_SET::chooseFont);
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (SaveDisplaySettings(Text1)) // a failed save leaves the dialog open
            close();
    });
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

    // The sample starts in the saved look, so the dialogs open on the current colours and font.
    LoadDisplaySettings(Text1, false);
    Command3->setFocus();
    // Right-aligned with the enlarged view's top edge.
    setPlacement([this] {
        const QWidget *view = WindowRegistry::find<KAKU_GREP>();
        if (!view)
            return frameGeometry().topLeft();
        const QRect frame = view->frameGeometry();
        // With the view's frame right edge at 999 and the dialog 400 wide, x is 999 + 1 - 400 =
        // 600, so both right edges line up; with no view open, the dialog keeps its own position.
        return QPoint(frame.right() + 1 - frameGeometry().width(), frame.top());
    });
}

KAKUDAI_SET *KAKUDAI_SET::open()
{
    return WindowRegistry::open<KAKUDAI_SET>();
}


void KAKUDAI_SET::chooseColour(bool background)
{
    // The look is read from the sample and not from the saved settings, so choices not yet saved
    // carry over from one dialog to the next.
    DisplaySettings look = lookOf(Text1);
    // The reference picks which field the chosen colour goes into; a cancelled dialog changes
    // nothing.
    qint32 &value = background ? look.background : look.foreground;
    if (const auto chosen = CommonDialog::chooseColor(this, DisplaySettingsFormat::toColor(value))) {
        value = DisplaySettingsFormat::fromColor(*chosen);
        applyLook(Text1, look);
    }
}

void KAKUDAI_SET::chooseFont()
{
    DisplaySettings look = lookOf(Text1);
    const auto chosen = CommonDialog::chooseFont(this, Text1->font());
    // Only a font different from the current one is applied, and only its family, point size, bold
    // and italic are copied into the look.
    if (chosen && *chosen != Text1->font()) {
        look.fontName = chosen->family();
        look.fontSize = chosen->pointSizeF();
        look.bold = chosen->bold();
        look.italic = chosen->italic();
        applyLook(Text1, look);
    }
}

// The focus goes back to the enlarged view, which reads the file again.
void KAKUDAI_SET::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (QWidget *view = WindowRegistry::find<KAKU_GREP>())
        view->activateWindow();
}
