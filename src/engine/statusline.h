#pragma once

#include <QString>

// One message of the status line and whether it reports a failure; empty text means nothing to
// report. What a run or an apply ends with.
struct StatusLine
{
    QString text;
    bool isError = false;
};
