/*
 * Pushes the wait cursor in the constructor and pops it in the destructor, only when a
 * QGuiApplication runs.
 */
#include "user/forms/Hourglass.h"

#include <QCursor>
#include <QGuiApplication>

namespace kemu {

THourglass::THourglass()
{
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  FShown = true;
}

THourglass::~THourglass()
{
  // FShown makes the destructor pop only a cursor this object pushed.
  if (FShown) QGuiApplication::restoreOverrideCursor();
}

}  // namespace kemu
