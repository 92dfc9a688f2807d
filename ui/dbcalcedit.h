#pragma once

#include "dblineedit.h"

class CalculatorPopup;

// An amount field bound to a column, with a drop-down calculator. What it
// writes is the amount's plain text ("1250.5"); it refuses, with a message
// and without writing, a text that is not an amount: letters, more than four
// decimals, or beyond the range of an amount. Empty is NULL.
class DbCalcEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbCalcEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    // The drop-down calculator (created on first use).
    CalculatorPopup *calculator();

    // The amount for a text a user typed. Throws LedgerError (BadValue)
    // with a message that quotes the text and says what is wrong.
    static QVariant amountFromText(const QString &text);

protected:
    QVariant valueFromText(const QString &text) const override;
    void showDropDown() override;

private:
    CalculatorPopup *m_calculator = nullptr;
};
