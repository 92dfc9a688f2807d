#pragma once

#include "calculator.h"
#include "dropdown.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The calculator that drops down from an amount field: a display and the
// keys 0-9, ., +, −, ×, ÷, =, C and ←, also usable from the keyboard
// (digits, . , + - * /, Enter or = for =, Backspace, Delete for C). A
// screen reader hears the keys by their names (加, 减, 乘, 除, 等于, 退格,
// 清除, 小数点, the digits) and the display as "计算结果"; the pop-up, which
// has the focus, carries the result shown as its description.
// "=" computes and hands the result over (resultChosen) and closes;
// Escape or a click outside closes without handing anything over.
class CalculatorPopup : public DropDownPopup {
    Q_OBJECT
public:
    explicit CalculatorPopup(QWidget *parent = nullptr);

    // Starts with this amount (units of 1/10000) shown and opens below
    // `anchor`, inside the screen.
    void popUp(QWidget *anchor, std::int64_t units);

    QString displayText() const;

signals:
    // The amount computed, in its plain form ("39.5").
    void resultChosen(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A key: its objectName, the text on it, what a screen reader calls it.
    QPushButton *addKey(const QString &name, const QString &text, const QString &spoken, int row, int column,
                        const std::function<void()> &action);
    void finish();
    void refresh();

    Calculator m_calculator;
    QLabel *m_pending;
    QLineEdit *m_display;
};
