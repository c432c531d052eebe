#pragma once

#include <QFont>
#include <QString>

// One column of the data grid: which field it shows and how.
struct TRxColumn
{
    QString fieldName;
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    QFont font;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    QFont titleFont;
    bool wordWrap = false;
    bool visible = true;

    // The quick-filter editor of the column.
    int filterDropDownRows = 0;
    QString filterEmptyValue;
    bool filterEmptyValueItalic = false;
    int filterItemIndex = -1;
};
