// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "textfit.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

using namespace Qt::StringLiterals;

namespace {

bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

QString describe(const QQuickItem *item)
{
    QString text = item->property("text").toString();
    if (text.size() > 40)
        text = text.left(39) + u'…';
    QString name = item->objectName();
    for (const QQuickItem *p = item->parentItem(); name.isEmpty() && p; p = p->parentItem())
        name = p->objectName();
    return u"\"%1\" (in %2)"_s.arg(text, name.isEmpty() ? u"?"_s : name);
}

QString rectText(const QRectF &r)
{
    return u"%1,%2 %3×%4"_s.arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

// The tooltip on the text or on one of its ancestors up to the control it belongs to.
bool hasToolTipWith(QQuickItem *item, const QString &text)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        QQmlContext *context = qmlContext(i);
        if (context) {
            const QQmlProperty toolTip(i, u"ToolTip.text"_s, context);
            if (toolTip.isValid() && toolTip.read().toString() == text)
                return true;
        }
        if (i != item && i->inherits("QQuickControl"))
            break;
    }
    return false;
}

// Only a display's text, not an editor's, must fit its box sideways: an editor scrolls.
bool scrollsSideways(const QQuickItem *item)
{
    if (item->inherits("QQuickTextInput"))
        return item->property("autoScroll").toBool() && item->isEnabled();
    if (item->inherits("QQuickTextEdit"))
        return false;
    return false;
}

void inspectText(QQuickItem *item, QQuickWindow *window, QStringList &faults)
{
    const QString text = item->property("text").toString();
    if (text.isEmpty() || item->width() <= 0 || item->height() <= 0)
        return;
    const QRectF own(0, 0, item->width(), item->height());
    QRectF drawn = item->boundingRect();
    // An editor's box leaves room for its cursor after the text; the glyphs end before it.
    if (item->inherits("QQuickTextEdit"))
        drawn.setWidth(item->property("contentWidth").toReal());
    const qreal slack = 1.0;
    if (drawn.top() < own.top() - slack || drawn.bottom() > own.bottom() + slack)
        faults << describe(item) + u": lines taller than its box ("_s + rectText(drawn) +
                      u" in "_s + rectText(own) + u')';
    if (!scrollsSideways(item) &&
        (drawn.left() < own.left() - slack || drawn.right() > own.right() + slack))
        faults << describe(item) + u": runs past its box ("_s + rectText(drawn) + u" in "_s +
                      rectText(own) + u')';
    if (item->property("truncated").toBool() && !hasToolTipWith(item, text))
        faults << describe(item) + u": elided without a tooltip holding the whole text"_s;

    const QRectF scene = item->mapRectToScene(drawn);
    // Below a scrolling area every clip counts; above one only its sides do, since scrolling
    // moves the text out of sight vertically.
    bool inScroller = false;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        const QRectF box = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        const bool cutSideways =
            scene.left() < box.left() - slack || scene.right() > box.right() + slack;
        if (p->inherits("QQuickFlickable")) {
            inScroller = true;
            const bool sideways = p->property("contentWidth").toReal() > p->width() + slack;
            if (!sideways && cutSideways) {
                faults << describe(item) + u": cut at the side of a scrolling area"_s;
                break;
            }
        } else if (p->clip() &&
                   (inScroller ? cutSideways
                               : !box.adjusted(-slack, -slack, slack, slack).contains(scene))) {
            faults << describe(item) + u": cut by a clipping ancestor "_s +
                          QString::fromLatin1(p->metaObject()->className()) + u' ' + rectText(box);
            break;
        }
    }
    if (!inScroller) {
        const QRectF windowBox(0, 0, window->width(), window->height());
        if (!windowBox.adjusted(-slack, -slack, slack, slack).contains(scene))
            faults << describe(item) + u": beyond the window's edge at "_s + rectText(scene);
    }

    // Neighbours in a row or column must not cover it.
    QQuickItem *parent = item->parentItem();
    if (parent && (parent->inherits("QQuickLayout") || parent->inherits("QQuickBasePositioner"))) {
        const QRectF mine = item->mapRectToScene(own);
        for (QQuickItem *sibling : parent->childItems()) {
            if (sibling == item || !shown(sibling) || sibling->width() <= 0 ||
                sibling->height() <= 0)
                continue;
            const QRectF theirs =
                sibling->mapRectToScene(QRectF(0, 0, sibling->width(), sibling->height()));
            const QRectF overlap = mine.intersected(theirs);
            if (overlap.width() > slack && overlap.height() > slack)
                faults << describe(item) + u": overlaps its neighbour "_s +
                              QString::fromLatin1(sibling->metaObject()->className()) + u" "_s +
                              sibling->objectName();
        }
    }
}

void walk(QQuickItem *item, QQuickWindow *window, QStringList &faults)
{
    if (!shown(item))
        return;
    if (isText(item))
        inspectText(item, window, faults);
    for (QQuickItem *child : item->childItems())
        walk(child, window, faults);
}

} // namespace

namespace TextFit {

QStringList faults(QQuickWindow *window)
{
    QStringList found;
    walk(window->contentItem(), window, found);
    found.removeDuplicates();
    return found;
}

void saveShot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORRA_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grabWindow().save(dir + u'/' + name + u".png"_s);
}

} // namespace TextFit
