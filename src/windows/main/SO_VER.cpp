#include "SO_VER.h"
#include "D_MAIN.h"

#include "platform/fonts.h"
#include "platform/icons.h"
#include "platform/twips.h"
#include "platform/windowregistry.h"

#include <QLabel>
#include <QPushButton>

SO_VER::SO_VER(QWidget *parent) : FormWindow(WindowRegistry::nameOf<SO_VER>(), 0, parent)
{
    setWindowTitle(QStringLiteral("そ：日記帳のﾊﾞｰｼﾞｮﾝ情報"));
    setButtons(Buttons::None);
    setCanvasSize(3696, 912);

    Image1 = new QLabel(canvas());
    Image1->setObjectName(QStringLiteral("Image1"));
    Twips::place(Image1, 120, 120, 384, 384);
    Image1->setPixmap(Icons::program().pixmap(Image1->size()));
    Image1->setAccessibleName(QStringLiteral("そ：日記帳"));

    Label1 = new QLabel(QStringLiteral("そ：日記帳　Ｖｅｒｓｉｏｎ　２．０１"), canvas());
    Label1->setObjectName(QStringLiteral("Label1"));
    Twips::place(Label1, 600, 240, 2772, 252);
    Label1->setFont(Fonts::named(QStringLiteral("ＭＳ Ｐ明朝"), 10.2));
    // Blue as always; on a dark desktop on a white ground of its own, to stay readable.
    Label1->setStyleSheet(Icons::darkDesktop() ? QStringLiteral("color: rgb(0, 0, 255); background: white;")
                                               : QStringLiteral("color: rgb(0, 0, 255);"));
    // The font that stands in for the proportional Mincho sets full-width
    // letters wider: the label, and the window with it, grow to hold the text.
    const int spare = Label1->fontMetrics().horizontalAdvance(Label1->text()) - Label1->width();
    if (spare > 0) {
        Label1->resize(Label1->width() + spare, Label1->height());
        canvas()->setFixedWidth(canvas()->width() + spare);
    }

    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("OK"), 2880, 600, 732, 252);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    placeAbove<D_MAIN>(); // wherever the launcher has been moved
    closeOnEscape();
}

SO_VER *SO_VER::open()
{
    return WindowRegistry::open<SO_VER>();
}
