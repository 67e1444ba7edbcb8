// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

// Return and Enter press the focused button (or toggle the focused switch), as Space does: Qt
// Quick Controls take only Space. Fields, pickers and other items keep their own Return.
class ReturnPressesButtons : public QObject
{
    Q_OBJECT

public:
    explicit ReturnPressesButtons(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
