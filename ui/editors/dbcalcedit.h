#pragma once

#include "dblineedit.h"

class CalculatorPopup;

// An amount field bound to a column, with a drop-down calculator. The
// field's kind (FieldKind::Amount) reads what is typed; the calculator's
// result comes in as if typed.
class DbCalcEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbCalcEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    // The drop-down calculator (created on first use).
    CalculatorPopup *calculator();

protected:
    void showDropDown() override;

private:
    CalculatorPopup *m_calculator = nullptr;
};
