#include "dbcalcedit.h"

#include "calculatorpopup.h"
#include "dropdown.h"
#include "store/values/money.h"

DbCalcEdit::DbCalcEdit(DataSource *source, const QString &field, QWidget *parent) : DbLineEdit(source, field, parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addDropDownButton(QStringLiteral("打开计算器"));
}

CalculatorPopup *DbCalcEdit::calculator()
{
    if (!m_calculator) {
        m_calculator = new CalculatorPopup(this);
        static_cast<DropDownButton *>(dropDownButton())->setPopup(m_calculator);
        connect(m_calculator, &CalculatorPopup::resultChosen, this, &DbCalcEdit::takeFromDropDown);
    }
    return m_calculator;
}

void DbCalcEdit::showDropDown()
{
    if (isReadOnly())
        return;
    // Starts from the amount shown, also when another program stored it in
    // another form ("1.5e3"); from 0 when the text is no amount.
    const QByteArray shown = text().toUtf8();
    const std::int64_t start =
        Money::parseLenient(std::string_view(shown.constData(), std::size_t(shown.size()))).value_or(0);
    calculator()->popUp(this, start);
}
