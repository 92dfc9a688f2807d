#pragma once

#include <QString>
#include <QStringList>

// Every row of both tables of a ledger file (the ledger or a copy of it), in
// id order, each as "table|column|column…" with NULL spelt out; "(cannot
// open)" or "(cannot read)" when the file is no ledger. Compared before and
// after, it shows whether two files hold the same entries.
QStringList ledgerRows(const QString &path);
