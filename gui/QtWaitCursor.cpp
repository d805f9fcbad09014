/*
 * Shows the wait cursor as Qt's stacked override cursor, so each Show needs one Restore.
 */
#include "gui/QtWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace gui {

void TQtWaitCursor::Show() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void TQtWaitCursor::Restore() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace gui
