/*
 * Turns neutral rows with known ends into proposed transfers, and collects the payment texts for
 * which the ticked rows need accounts. paymentTexts() reads the flags that proposeTransfers()
 * sets, so it has to run after it to list both ends of a transfer.
 */
#include "importaccounts.h"
#include "store/messages/message.h"

namespace ImportAccounts {

void proposeTransfers(ImportPlan &plan, const QSet<QString> &importedKeys)
{
    for (ImportRow &r : plan.rows) {
        const bool proposed = r.transferOffered;
        if (r.transferFrom.isEmpty() || (!proposed && r.leftOut != LeftOut::Neutral))
            continue;
        r.asTransfer = true;
        r.transferOffered = true;
        const QString key = r.transactionKey();
        if (!key.isEmpty() && importedKeys.contains(key)) {
            r.leftOut = LeftOut::Duplicate;
            r.reason = LedgerMessages::text(MessageId::ImportTransferAlreadyImported, {r.orderNo});
            r.ticked = false;
            continue;
        }
        r.leftOut = LeftOut::None;
        r.reason = LedgerMessages::text(MessageId::ImportOwnTransfer, {r.transferWhat, r.transferFrom, r.transferTo});
        // Only a new proposal is ticked; one judged before keeps its tick or lack of one, so that
        // a choice made in between survives.
        if (!proposed)
            r.ticked = true;
    }
}

QStringList paymentTexts(const ImportPlan &plan)
{
    QStringList texts;
    const auto add = [&](const QString &t) {
        if (!t.isEmpty() && !texts.contains(t))
            texts << t;
    };
    for (const ImportRow &r : plan.rows) {
        if (!r.ticked)
            continue;
        if (r.asTransfer) {
            add(r.transferFrom);
            add(r.transferTo);
        } else {
            add(r.payment);
        }
    }
    return texts;
}

} // namespace ImportAccounts
