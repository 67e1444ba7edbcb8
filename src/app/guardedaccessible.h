// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QPointer>
#include <QQuickItem>

// What a screen reader (or any other AT-SPI client) learns about one Qt Quick item (or window),
// wrapped around the interface Qt Quick makes for it. Qt 6.4's own interface reports disabled
// controls as enabled and runs their actions anyway, hands out the text of a password field in
// clear and gives it no name, and toggles a switch without telling the switch's handlers. This one
// keeps to what the user sees:
// - a disabled item is disabled, not focusable, and has no actions;
// - a password field says what its title is and shows its mask (one bullet per character),
//   never the text;
// - toggling a switch or check box acts as a click does;
// - hidden items are not among its children.
class GuardedAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleValueInterface
{
public:
    // Installs the factory that wraps the interface of every Qt Quick item and window; once is
    // enough.
    static void install();

    explicit GuardedAccessible(QAccessibleInterface *inner);
    ~GuardedAccessible() override;
    GuardedAccessible(const GuardedAccessible &) = delete;
    GuardedAccessible &operator=(const GuardedAccessible &) = delete;

    // QAccessibleInterface
    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    QString localizedActionDescription(const QString &name) const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleValueInterface
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    // Qt 6.4 lists hidden items too (a row not in use, a tab not shown): only what is on show
    // is there.
    QList<QAccessibleInterface *> shownChildren() const;
    bool isDisabled() const;
    bool isPassword() const;
    // What the field shows for its text: one bullet per character.
    QString mask() const;
    bool isCheckable() const;

    QAccessibleInterface *m_inner;
    QPointer<QQuickItem> m_item;
};
