/*
 * Sets up a small tool window with title and close button, hidden until a caller shows it.
 */
#include "tform2.h"

#include <QIcon>

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于Tindrel"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/ledgora.png")));
    resize(378, 172);
}
