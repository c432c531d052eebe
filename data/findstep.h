#pragma once

#include <QByteArray>
#include <QtGlobal>

class TData1;

// One press of the Find command on the data module, without the window: when FindState is 0, a
// new search for the text (the query opened on its first match, and FindState set to 1);
// otherwise the next match of the open search, or the first after the last. The match's ID is
// then located in the browse table. Returns whether the browse table found it. A database that
// another program changed is read again first, and then the search starts anew.
bool findStep(TData1 &data, const QByteArray &text, qint16 &FindState);
