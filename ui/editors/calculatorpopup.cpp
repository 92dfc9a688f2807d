/*
 * Builds the key pad and turns clicks and key presses into calls on one Calculator, which does the
 * arithmetic and holds the state; the labels only mirror it. A clicked key runs its action and
 * then refresh(), and keyPressEvent() follows the same pattern for typed keys. "=" goes through
 * finish() instead, which may close the pop-up and emit the result. Callers open the pop-up with
 * popUp(), which starts the calculation over each time.
 */
#include "calculatorpopup.h"

#include "store/values/money.h"
#include "ui/common/popupplacement.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

CalculatorPopup::CalculatorPopup(QWidget *parent) : DropDownPopup(parent)
{
    setObjectName(QStringLiteral("calculator"));
    setAccessibleName(QStringLiteral("计算器"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);

    m_pending = new QLabel(this);
    m_pending->setObjectName(QStringLiteral("pending"));
    m_pending->setTextFormat(Qt::PlainText);
    m_pending->setWordWrap(true);
    m_pending->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pending->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(m_pending, 0, 0, 1, 4);

    m_display = new QLineEdit(this);
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setReadOnly(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setAccessibleName(QStringLiteral("计算结果"));
    grid->addWidget(m_display, 1, 0, 1, 4);

    using Op = Calculator::Operation;
    // Makes the click action for one operation; the inner lambda holds its own copy of o, since it
    // is called long after this one has returned.
    auto op = [this](Op o) { return [this, o] { m_calculator.operation(o); }; };
    addKey(QStringLiteral("clear"), QStringLiteral("C"), QStringLiteral("清除"), 2, 0,
           [this] { m_calculator.clear(); });
    addKey(QStringLiteral("backspace"), QStringLiteral("←"), QStringLiteral("退格"), 2, 1,
           [this] { m_calculator.backspace(); });
    addKey(QStringLiteral("divide"), QStringLiteral("÷"), QStringLiteral("除"), 2, 2, op(Op::Divide));
    addKey(QStringLiteral("multiply"), QStringLiteral("×"), QStringLiteral("乘"), 2, 3, op(Op::Multiply));
    // Puts 1 to 9 in grid rows 5 up to 3, with 1 at the bottom left: 5 gives row 5 - 4 / 3 = 4 and
    // column 4 % 3 = 1, 9 gives row 3 and column 2.
    for (int d = 1; d <= 9; ++d)
        addKey(QStringLiteral("digit%1").arg(d), QString::number(d), QString::number(d), 5 - (d - 1) / 3, (d - 1) % 3,
               [this, d] { m_calculator.digit(d); });
    addKey(QStringLiteral("subtract"), QStringLiteral("−"), QStringLiteral("减"), 3, 3, op(Op::Subtract));
    addKey(QStringLiteral("add"), QStringLiteral("+"), QStringLiteral("加"), 4, 3, op(Op::Add));
    QPushButton *zero = addKey(QStringLiteral("digit0"), QStringLiteral("0"), QStringLiteral("0"), 6, 0,
                               [this] { m_calculator.digit(0); });
    // addKey() has put the key in a single cell, so it is taken out and put back across two
    // columns. Its fixed width of 34 has to be lifted as well, or it would not fill them.
    grid->removeWidget(zero);
    grid->addWidget(zero, 6, 0, 1, 2);
    zero->setMinimumWidth(0);
    zero->setMaximumWidth(QWIDGETSIZE_MAX);
    addKey(QStringLiteral("point"), QStringLiteral("."), QStringLiteral("小数点"), 6, 2,
           [this] { m_calculator.point(); });
    QPushButton *equals =
        addKey(QStringLiteral("equals"), QStringLiteral("="), QStringLiteral("等于"), 5, 3, [this] { finish(); });
    // The same for "=", here over rows 5 and 6. A push button does not grow in height by default,
    // so its vertical policy is changed too.
    grid->removeWidget(equals);
    grid->addWidget(equals, 5, 3, 2, 1);
    equals->setMinimumHeight(0);
    equals->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    refresh();
}

// Needs the grid layout to be set already, as it casts layout() to it. The key takes no focus, so
// a click leaves the focus on the pop-up and typing goes on working.
QPushButton *CalculatorPopup::addKey(const QString &name, const QString &text, const QString &spoken, int row,
                                     int column, const std::function<void()> &action)
{
    auto *key = new QPushButton(text, this);
    key->setObjectName(name);
    key->setAccessibleName(spoken);
    key->setFocusPolicy(Qt::NoFocus);
    key->setFixedWidth(34);
    key->setMinimumHeight(24);
    connect(key, &QPushButton::clicked, this, [this, action] {
        action();
        refresh();
    });
    static_cast<QGridLayout *>(layout())->addWidget(key, row, column);
    return key;
}

void CalculatorPopup::popUp(QWidget *anchor, std::int64_t units)
{
    m_calculator.start(units);
    refresh();
    showBelow(this, anchor);
    // Sends typed keys to keyPressEvent(). With this focus reason DbLineEdit::focusOutEvent() does
    // not reload the field's text.
    setFocus(Qt::PopupFocusReason);
}

QString CalculatorPopup::displayText() const { return m_display->text(); }

void CalculatorPopup::refresh()
{
    m_display->setText(m_calculator.display());
    // The pop-up itself has the focus while open: a screen reader reads its
    // description with its name, "计算器, 计算结果 39.5".
    setAccessibleDescription(QStringLiteral("计算结果 ") + m_calculator.display());
    // A notice (the amount limit) shows below the pending operation.
    const QString notice = m_calculator.notice();
    const QString pending = m_calculator.pending();
    // With both present the notice goes on a second line; otherwise the one that has text stands
    // alone, without a blank line.
    m_pending->setText(notice.isEmpty() ? pending : pending.isEmpty() ? notice : pending + u'\n' + notice);
    m_pending->setForegroundRole(notice.isEmpty() ? QPalette::PlaceholderText : QPalette::Text);
    // The notice takes more lines than the pending operation: the pop-up
    // grows downwards (and shrinks back) so that no line is cut.
    if (isVisible())
        resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

// Hands over a result only when equals() left neither an error nor a notice: 12.5 + 7.25 × 2 ends
// as 395000 units and goes out as "39.5".
void CalculatorPopup::finish()
{
    m_calculator.equals();
    refresh();
    const std::optional<std::int64_t> result = m_calculator.value();
    if (!result || !m_calculator.notice().isEmpty())
        return; // the error or the notice stays shown until the next key
    // Hidden before the signal, so that receivers run with the pop-up already closed.
    hide();
    emit resultChosen(Money::toText(*result));
}

void CalculatorPopup::keyPressEvent(QKeyEvent *event)
{
    using Op = Calculator::Operation;
    const QString t = event->text();
    const int key = event->key();
    // Digits go by key code, whose values run in sequence, so subtracting Key_0 gives the digit.
    // The operators go by the text typed, whichever keys the keyboard layout needs for them.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        m_calculator.digit(key - Qt::Key_0);
    else if (t == QLatin1String(".") || t == QLatin1String(","))
        m_calculator.point();
    else if (t == QLatin1String("+"))
        m_calculator.operation(Op::Add);
    else if (t == QLatin1String("-"))
        m_calculator.operation(Op::Subtract);
    else if (t == QLatin1String("*"))
        m_calculator.operation(Op::Multiply);
    else if (t == QLatin1String("/"))
        m_calculator.operation(Op::Divide);
    else if (key == Qt::Key_Backspace)
        m_calculator.backspace();
    else if (key == Qt::Key_Delete || t.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0)
        m_calculator.clear();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter || t == QLatin1String("=")) {
        // finish() has refreshed the display itself and may have hidden the pop-up, so the
        // refresh() at the end is skipped.
        finish();
        return;
    } else {
        DropDownPopup::keyPressEvent(event); // Escape closes the popup
        return;
    }
    refresh();
}
