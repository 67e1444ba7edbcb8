// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/guardedaccessible.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickWindow>

namespace {
// Set while the factory asks Qt Quick for the interface it wraps, so that it is not asked again.
thread_local bool askingQtQuick = false;

QAccessibleInterface *wrapQuickItems(const QString &className, QObject *object)
{
    Q_UNUSED(className)
    if (askingQtQuick ||
        (!qobject_cast<QQuickItem *>(object) && !qobject_cast<QQuickWindow *>(object)))
        return nullptr;
    askingQtQuick = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    askingQtQuick = false;
    return inner ? new GuardedAccessible(inner) : nullptr;
}

bool isToggleOrPress(const QString &name)
{
    return name == QAccessibleActionInterface::toggleAction() ||
           name == QAccessibleActionInterface::pressAction();
}
} // namespace

void GuardedAccessible::install()
{
    QAccessible::installFactory(wrapQuickItems);
}

GuardedAccessible::GuardedAccessible(QAccessibleInterface *inner)
    : m_inner(inner)
    , m_item(qobject_cast<QQuickItem *>(inner->object()))
{}

GuardedAccessible::~GuardedAccessible()
{
    // Qt Quick's interface is in the cache beside this one; it goes with it. At the end of the
    // process the cache removes both itself.
    if (QCoreApplication::instance() && !QCoreApplication::closingDown())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_inner));
}

bool GuardedAccessible::isDisabled() const
{
    return m_item && !m_item->isEnabled();
}

bool GuardedAccessible::isPassword() const
{
    // TextInput's echo modes: Normal, NoEcho, Password, PasswordEchoOnEdit.
    return m_item && m_item->inherits("QQuickTextInput") &&
           m_item->property("echoMode").toInt() != 0;
}

QString GuardedAccessible::mask() const
{
    const QString character = m_item ? m_item->property("passwordCharacter").toString() : QString();
    const QChar bullet = character.isEmpty() ? QChar(0x2022) : character.at(0);
    return QString(m_inner->textInterface() ? m_inner->textInterface()->characterCount() : 0,
                   bullet);
}

bool GuardedAccessible::isCheckable() const
{
    return m_item && (m_item->inherits("QQuickSwitch") || m_item->inherits("QQuickCheckBox"));
}

bool GuardedAccessible::isValid() const
{
    return m_inner->isValid();
}

QObject *GuardedAccessible::object() const
{
    return m_inner->object();
}

QWindow *GuardedAccessible::window() const
{
    return m_inner->window();
}

QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
GuardedAccessible::relations(QAccessible::Relation match) const
{
    return m_inner->relations(match);
}

QAccessibleInterface *GuardedAccessible::focusChild() const
{
    return m_inner->focusChild();
}

QAccessibleInterface *GuardedAccessible::childAt(int x, int y) const
{
    return m_inner->childAt(x, y);
}

QAccessibleInterface *GuardedAccessible::parent() const
{
    return m_inner->parent();
}

QList<QAccessibleInterface *> GuardedAccessible::shownChildren() const
{
    QList<QAccessibleInterface *> shown;
    const int count = m_inner->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = m_inner->child(i);
        if (child && !child->state().invisible)
            shown.append(child);
    }
    return shown;
}

QAccessibleInterface *GuardedAccessible::child(int index) const
{
    return shownChildren().value(index);
}

int GuardedAccessible::childCount() const
{
    return int(shownChildren().size());
}

int GuardedAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return int(shownChildren().indexOf(child));
}

QString GuardedAccessible::text(QAccessible::Text t) const
{
    if (isPassword() && t == QAccessible::Value)
        return mask();
    QString said = m_inner->text(t);
    // Qt Quick names no password field (and says its title as the description): its title is
    // its name, as in any other field.
    if (isPassword()) {
        const QString title = m_item->property("placeholderText").toString();
        if (t == QAccessible::Name && said.isEmpty())
            return title;
        if (t == QAccessible::Description && said == title)
            return {};
    }
    return said;
}

void GuardedAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (!isDisabled())
        m_inner->setText(t, text);
}

QRect GuardedAccessible::rect() const
{
    return m_inner->rect();
}

QAccessible::Role GuardedAccessible::role() const
{
    return m_inner->role();
}

QAccessible::State GuardedAccessible::state() const
{
    QAccessible::State state = m_inner->state();
    if (isDisabled()) {
        state.disabled = true;
        state.focusable = false;
    }
    if (isPassword())
        state.passwordEdit = true;
    return state;
}

QColor GuardedAccessible::foregroundColor() const
{
    return m_inner->foregroundColor();
}

QColor GuardedAccessible::backgroundColor() const
{
    return m_inner->backgroundColor();
}

void *GuardedAccessible::interface_cast(QAccessible::InterfaceType type)
{
    switch (type) {
    case QAccessible::ActionInterface:
        return m_inner->actionInterface() ? static_cast<QAccessibleActionInterface *>(this)
                                          : nullptr;
    case QAccessible::TextInterface:
        return m_inner->textInterface() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    case QAccessible::ValueInterface:
        return m_inner->valueInterface() ? static_cast<QAccessibleValueInterface *>(this) : nullptr;
    default:
        return m_inner->interface_cast(type);
    }
}

QStringList GuardedAccessible::actionNames() const
{
    if (isDisabled())
        return {};
    return m_inner->actionInterface()->actionNames();
}

QString GuardedAccessible::localizedActionDescription(const QString &name) const
{
    return m_inner->actionInterface()->localizedActionDescription(name);
}

void GuardedAccessible::doAction(const QString &name)
{
    if (isDisabled())
        return;
    // As a click: the switch's handlers hear of it, and what it is bound to follows.
    if (isCheckable() && isToggleOrPress(name)) {
        QMetaObject::invokeMethod(m_item, "toggle");
        QMetaObject::invokeMethod(m_item, "toggled");
        QMetaObject::invokeMethod(m_item, "clicked");
        return;
    }
    m_inner->actionInterface()->doAction(name);
}

QStringList GuardedAccessible::keyBindingsForAction(const QString &name) const
{
    return m_inner->actionInterface()->keyBindingsForAction(name);
}

void GuardedAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    m_inner->textInterface()->selection(selectionIndex, startOffset, endOffset);
}

int GuardedAccessible::selectionCount() const
{
    return m_inner->textInterface()->selectionCount();
}

void GuardedAccessible::addSelection(int startOffset, int endOffset)
{
    m_inner->textInterface()->addSelection(startOffset, endOffset);
}

void GuardedAccessible::removeSelection(int selectionIndex)
{
    m_inner->textInterface()->removeSelection(selectionIndex);
}

void GuardedAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    m_inner->textInterface()->setSelection(selectionIndex, startOffset, endOffset);
}

int GuardedAccessible::cursorPosition() const
{
    return m_inner->textInterface()->cursorPosition();
}

void GuardedAccessible::setCursorPosition(int position)
{
    m_inner->textInterface()->setCursorPosition(position);
}

QString GuardedAccessible::text(int startOffset, int endOffset) const
{
    if (isPassword()) {
        const QString shown = mask();
        const int start = qBound(0, startOffset, int(shown.size()));
        const int end =
            endOffset < 0 ? int(shown.size()) : qBound(start, endOffset, int(shown.size()));
        return shown.mid(start, end - start);
    }
    return m_inner->textInterface()->text(startOffset, endOffset);
}

// A password field's words and lines are those of its mask, found by the base class from text().
QString GuardedAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    if (isPassword())
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    return m_inner->textInterface()->textBeforeOffset(offset, boundaryType, startOffset, endOffset);
}

QString GuardedAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    if (isPassword())
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    return m_inner->textInterface()->textAfterOffset(offset, boundaryType, startOffset, endOffset);
}

QString GuardedAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    if (isPassword())
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    return m_inner->textInterface()->textAtOffset(offset, boundaryType, startOffset, endOffset);
}

int GuardedAccessible::characterCount() const
{
    return m_inner->textInterface()->characterCount();
}

QRect GuardedAccessible::characterRect(int offset) const
{
    return m_inner->textInterface()->characterRect(offset);
}

int GuardedAccessible::offsetAtPoint(const QPoint &point) const
{
    return m_inner->textInterface()->offsetAtPoint(point);
}

void GuardedAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    m_inner->textInterface()->scrollToSubstring(startIndex, endIndex);
}

QString GuardedAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    return m_inner->textInterface()->attributes(offset, startOffset, endOffset);
}

QVariant GuardedAccessible::currentValue() const
{
    return m_inner->valueInterface()->currentValue();
}

void GuardedAccessible::setCurrentValue(const QVariant &value)
{
    if (!isDisabled())
        m_inner->valueInterface()->setCurrentValue(value);
}

QVariant GuardedAccessible::maximumValue() const
{
    return m_inner->valueInterface()->maximumValue();
}

QVariant GuardedAccessible::minimumValue() const
{
    return m_inner->valueInterface()->minimumValue();
}

QVariant GuardedAccessible::minimumStepSize() const
{
    return m_inner->valueInterface()->minimumStepSize();
}
